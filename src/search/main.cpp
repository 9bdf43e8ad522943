// Sorvind: answers one CGI search request with a result page, or resident under FastCGI every
// request its server passes on.
#include "search/search.h"

int main(int argc, char** argv) { return search::RunSearch(argc, argv); }
