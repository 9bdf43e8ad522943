// Inside the platform layer only: standard output taken over by the serving layer, and the
// answer of a CGI process, which both transports give.
#pragma once

#include "platform/platform.h"

namespace platform {

// Standard output as a File of its own, with descriptor 1 pointed at the null device from then
// on, for the serving layer, which alone writes answers. Not open when either step fails.
File DetachStandardOutput();

// Answers the one request of the environment on standard output, taken over first so that
// nothing else can write to it, with its diagnostics on standard error.
int AnswerCgiRequest(const RequestAnswer& answer);

}  // namespace platform
