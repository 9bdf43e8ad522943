/*
 * Hands the fixed response header to the caller's sink in one call.
 */
#include "shared/cgi/cgi.h"

namespace cgi {

void WriteResponseHeader(const platform::ByteSink& response) { response(kResponseHeader); }

}  // namespace cgi
