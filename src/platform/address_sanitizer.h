// Whether this build runs under AddressSanitizer, for the few places that work with it: defines
// LISTORA_ASAN when it does. GCC says so through __SANITIZE_ADDRESS__, clang through
// __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define LISTORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LISTORA_ASAN 1
#endif
#endif
