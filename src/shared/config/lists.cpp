// The list-valued keys (the twelve template lists, TEMPLATEVAR, SITE) and the character map rows.
#include <cstring>
#include <new>
#include <string>

#include "shared/config/config.h"
#include "shared/config/config_line.h"

namespace config {
namespace detail {
namespace {

constexpr const char* kTemplateKeys[kTemplateListCount] = {
    "TEMPLATEAREAHDR", "TEMPLATEAREAITM", "TEMPLATEAREAFTR",
    "TEMPLATEFILEHDR", "TEMPLATEFILEITM", "TEMPLATEFILEFTR",
    "TEMPLATESITEHDR", "TEMPLATESITEITM", "TEMPLATESITEFTR",
    "TEMPLATEFINDHDR", "TEMPLATEFINDITM", "TEMPLATEFINDFTR",
};

std::string Underscores(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '_') c = ' ';
  }
  return result;
}

// Each list entry is an owned copy; when no memory is left for one, that line is simply not added.

// A template line is the raw text after the first "=", up to the first CR or LF: leading spaces
// and further "=" stay part of it. A line without "=" or with nothing after it adds nothing.
void AddTemplateLine(const ConfigLine& line, std::vector<std::string>& list) {
  if (list.size() >= static_cast<std::size_t>(kTemplateListCapacity)) return;
  const char* equals = std::strchr(line.raw, '=');
  if (equals == nullptr) return;
  std::string_view text(equals + 1, std::strcspn(equals + 1, "\r\n"));
  if (text.empty()) return;
  try {
    list.emplace_back(text.substr(0, kTemplateLineLength));
  } catch (const std::bad_alloc&) {
  }
}

// TEMPLATEVAR %NAME% value: the name loses its first and last character (the delimiters); "_" in
// the value stands for a space.
void AddTemplateVar(const ConfigLine& line, Settings& settings) {
  if (settings.templateVars.size() >= static_cast<std::size_t>(kTemplateVarCapacity)) return;
  if (line.second.empty() || line.value.size() <= 2) return;
  try {
    settings.templateVars.push_back(TemplateVar{
        std::string(line.value.substr(1, line.value.size() - 2)), Underscores(line.second)});
  } catch (const std::bad_alloc&) {
  }
}

// SITE link display_name: "_" in the name stands for a space.
void AddSite(const ConfigLine& line, Settings& settings) {
  if (settings.sites.size() >= static_cast<std::size_t>(kSiteCapacity)) return;
  if (line.second.empty()) return;
  try {
    settings.sites.push_back(SiteEntry{std::string(line.value), Underscores(line.second)});
  } catch (const std::bad_alloc&) {
  }
}

// CHARMAP00 to CHARMAP15: the row number from the key's two digits; -1 for any other key.
int CharMapRow(std::string_view key) {
  if (key.size() != 9 || !platform::EqualsNoCase(key.substr(0, 7), "CHARMAP")) return -1;
  if (key[7] < '0' || key[7] > '9' || key[8] < '0' || key[8] > '9') return -1;
  int row = (key[7] - '0') * 10 + (key[8] - '0');
  return row < 16 ? row : -1;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number as a C library's atoi reads it (white space, a sign, digits up to the first
// other character, no digits giving 0), kept as its low 8 bits, which stay exact under wrap-around.
// The text ends at `end`.
std::uint8_t ReadLowByte(const char* p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  unsigned value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<unsigned>(*p - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::uint8_t>(value & 0xFFu);
}

}  // namespace

bool ApplyListKey(const ConfigLine& line, Settings& settings) {
  for (int list = 0; list < kTemplateListCount; ++list) {
    if (platform::EqualsNoCase(line.key, kTemplateKeys[list])) {
      AddTemplateLine(line, settings.templates[list]);
      return true;
    }
  }
  if (platform::EqualsNoCase(line.key, "TEMPLATEVAR")) {
    AddTemplateVar(line, settings);
    return true;
  }
  if (platform::EqualsNoCase(line.key, "SITE")) {
    AddSite(line, settings);
    return true;
  }
  int row = CharMapRow(line.key);
  if (row >= 0) {
    ParseCharMapLine(line.raw, row, settings);
    return true;
  }
  return false;
}

}  // namespace detail

void ParseCharMapLine(const char* rawLine, int row, Settings& settings) {
  if (rawLine == nullptr || row < 0 || row > 15) return;
  const char* equals = std::strchr(rawLine, '=');
  if (equals == nullptr) return;
  // The values: after the "=" and any CR or LF right behind it, up to the next CR or LF.
  const char* p = equals + 1 + std::strspn(equals + 1, "\r\n");
  const char* end = p + std::strcspn(p, "\r\n");
  if (p == end) return;

  // Each value is read where p stands; the next one starts after the first comma or space among
  // the next four characters, else four characters on. The end of the text stops the row early.
  for (int i = 0; i < 16; ++i) {
    settings.CharMap[static_cast<std::size_t>(row * 16 + i)] = detail::ReadLowByte(p, end);
    const char* next = p + 4;
    for (int k = 1; k <= 4; ++k) {
      if (p + k == end) return;
      if (p[k] == ',' || p[k] == ' ') {
        next = p + k + 1;
        if (next == end) return;
        break;
      }
    }
    p = next;
  }
}

}  // namespace config
