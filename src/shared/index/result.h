// What every operation of the index layer answers: the engine and its cache, the programs'
// interface, the bulk build, the sorted runs and the checker. One type, so that nobody has to
// look up whether a number means found or done.
//
// The values are the engine's documented result codes and cursor states (1 on an entry, 2 found,
// 3 greater, -1 failed, -2 not yet positioned, -3 at the end): a cursor keeps its state as a
// Result, and a number in a diagnostic reads as the engine's documentation has it.
#pragma once

#include <cstdint>

namespace btindex {

enum class Result : std::int16_t {
  kOk = 1,             // done; for a cursor: on an entry
  kFound = 2,          // on the key searched for (or on exactly the entry searched for)
  kGreater = 3,        // on the first entry after the key or entry searched for
  kFailed = -1,        // not done: the diagnostics (or the report) say why
  kUnpositioned = -2,  // the cursor is on no entry yet: its next step goes to the first one
  kEnd = -3,           // past the last entry, or no entry at or after the key searched for
};

// True for the answers that leave the cursor on an entry.
constexpr bool OnEntry(Result result) {
  return result == Result::kOk || result == Result::kFound || result == Result::kGreater;
}

}  // namespace btindex
