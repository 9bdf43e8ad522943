// The random link program: a request's Path, Name and Count become one address, the path and the
// name in which every '*' stands for the same number drawn from 0 to Count. Each request seeds the
// generator from the system's random source, so that no answer can be foretold and every one of
// the generator's 32768 values can come out. The request and the response header come from the
// cgi module.
//
// Results: AnswerRandomLink gives the exit code; nothing else here fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "shared/cgi/cgi.h"

namespace randomlink {

// Exit codes of the program.
inline constexpr int kExitAnswered = 0;
inline constexpr int kExitRefused = 1;

inline constexpr std::size_t kMaxBuiltName = 511;  // characters of the name with its numbers
inline constexpr long kMaxCount = 2147483647;      // the largest Count read; more is read as this
inline constexpr std::uint32_t kMaxRandomValue = 32767;

// A fresh state for the generator from the system's random source; when that fails, from the
// time and the process id (said on `errors`), which still differ between requests.
std::uint32_t SeedFromSystem(const platform::ByteSink& errors);

// Advances state to state * 1103515245 + 12345 (modulo 2^32) and returns bits 16-30 of it.
std::uint32_t DrawRandomValue(std::uint32_t& state);

// Reads Count as a decimal number: leading blanks skipped, an optional sign, digits up to the
// first other character; no digits give 0. A magnitude above kMaxCount reads as kMaxCount.
long ReadCount(const char* text);

// r * count / 32767 rounded down, for r from 0 to kMaxRandomValue and count from 1 to kMaxCount:
// always within 0 to count, and count only for r = 32767.
std::uint32_t ScaleToCount(std::uint32_t r, long count);

// Copies pattern into out (capacity outSize, at least 1), the number text in place of every '*'.
// Stops before the first character or number text that would not fit whole; returns the length.
std::size_t BuildName(char* out, std::size_t outSize, const char* pattern, const char* number);

// Answers one request, its values from `lookup`, its answer to `response` and its diagnostic
// lines to `errors`: reads the request, checks Path, Name and Count in this order (the first
// failing check answers its message with status 400, or 405 for another method than GET and
// HEAD, and writes a diagnostic line), draws the number from a fresh seed and answers the path
// and the built name, HTML-escaped, without a line end; each after the response header, and a
// HEAD with the header alone. Returns the program's exit code.
[[nodiscard]] int AnswerRandomLink(const cgi::RequestLookup& lookup,
                                   const platform::ByteSink& response,
                                   const platform::ByteSink& errors);

}  // namespace randomlink
