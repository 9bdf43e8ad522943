// Sorvind: answers one CGI search request with a result page.
#include "search/search.h"

int main(int argc, char** argv) { return search::RunSearch(argc, argv); }
