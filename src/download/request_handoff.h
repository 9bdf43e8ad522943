// Which hand-off one request gets. One resident gangway can serve several web servers at once:
// each names its own hand-off with the request (the FastCGI parameter LISTORA_HANDOFF, set in
// its configuration, as nginx's fastcgi_param or lighttpd's setenv do), and a request without
// one gets the process's own setting (LISTORA_HANDOFF in its environment). A visitor cannot set
// it: the server passes request headers only as HTTP_ variables.
#pragma once

#include "download/response.h"
#include "platform/platform.h"
#include "shared/cgi/cgi.h"

namespace download {

// The hand-off for the request `lookup` reads: its LISTORA_HANDOFF when that differs from the
// process's, read as ParseHandoff reads it (a value it does not know streams, and `errors` says
// so); else `processHandoff`.
Handoff RequestHandoff(const Handoff& processHandoff, const cgi::RequestLookup& lookup,
                       const platform::ByteSink& errors);

}  // namespace download
