// Skipping a test that cannot run on this machine (a tool is missing, the account cannot do what
// the test needs). Under CI=true, as the continuous build runs, a skip is a failure: a machine
// whose set-up half failed must not pass with its coverage gone.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool SkipsFail() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace testsupport

// Ends the test as skipped, or as failed under CI=true, saying why.
#define LISTORA_SKIP(reason)                                                    \
  do {                                                                          \
    if (::testsupport::SkipsFail()) FAIL() << reason << " (CI=true: no skips)"; \
    GTEST_SKIP() << reason;                                                     \
  } while (0)
