// Inside the platform layer only: a local date and time as the C library's broken-down time.
#pragma once

#include <ctime>

#include "platform/platform.h"

namespace platform {

// The broken-down time of a local date and time, with daylight saving time left for mktime to
// find from the zone's rules for that moment.
struct tm BrokenDownTime(const LocalDateTime& local);

}  // namespace platform
