// Gangway: answers one CGI download request with a listed file or 404.
#include "download/gangway.h"

int main(int argc, char** argv) { return download::RunGangway(argc, argv); }
