#include "download/byte_range.h"

#include <limits>
#include <optional>

#include "platform/ascii.h"

namespace download {
namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A run of decimal digits, saturated at the largest value: a position past any file stays past
// it instead of wrapping round to a small one. Nothing for an empty text or any other byte.
std::optional<std::uint64_t> ReadDigits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return value;
}

// The one element of the range list, or nothing when there are none or several.
std::optional<std::string_view> OnlyElement(std::string_view list) {
  std::optional<std::string_view> only;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view element = TrimBlanks(list.substr(0, comma));
    if (!element.empty()) {
      if (only) return std::nullopt;
      only = element;
    }
    if (comma == std::string_view::npos) return only;
    list.remove_prefix(comma + 1);
  }
}

ByteRange Part(std::uint64_t first, std::uint64_t last) {
  return {RangeKind::kPart, first, last - first + 1};
}

// "-n": the last n bytes.
ByteRange SuffixRange(std::string_view digits, std::uint64_t size) {
  const std::optional<std::uint64_t> length = ReadDigits(digits);
  if (!length) return {};
  if (*length == 0) return {RangeKind::kUnsatisfiable};
  if (size == 0) return {};
  return Part(*length >= size ? 0 : size - *length, size - 1);
}

// "a-b" or "a-".
ByteRange SpanRange(std::string_view firstText, std::string_view lastText, std::uint64_t size) {
  const std::optional<std::uint64_t> first = ReadDigits(firstText);
  if (!first) return {};
  std::uint64_t last = kLargest;
  if (!lastText.empty()) {
    const std::optional<std::uint64_t> given = ReadDigits(lastText);
    if (!given || *given < *first) return {};
    last = *given;
  }
  if (*first >= size) return {RangeKind::kUnsatisfiable};
  return Part(*first, last < size ? last : size - 1);
}

}  // namespace

ByteRange ParseByteRange(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  header = TrimBlanks(header);
  if (header.size() < kUnit.size() ||
      !platform::EqualsNoCase(header.substr(0, kUnit.size()), kUnit)) {
    return {};
  }
  const std::optional<std::string_view> asked = OnlyElement(header.substr(kUnit.size()));
  if (!asked) return {};
  const std::size_t dash = asked->find('-');
  if (dash == std::string_view::npos) return {};
  if (dash == 0) return SuffixRange(asked->substr(1), size);
  return SpanRange(asked->substr(0, dash), asked->substr(dash + 1), size);
}

}  // namespace download
