// Parser of the line-based BBS description.
#include "mkbbs/description.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/console/calendar.h"
#include "shared/maxbase/layout.h"
#include "mkbbs/generate.h"

namespace mkbbs {
namespace {

// Splits a line into at most `count` fields; the last one keeps any further "|".
std::vector<std::string_view> Split(std::string_view line, std::size_t count) {
  // A line with too few bars yields fewer than `count` fields, which callers detect by size:
  // `area|X` split for seven gives two. The views point into the line, so whatever is kept must be
  // copied.
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) break;
    fields.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  fields.push_back(line);
  return fields;
}

// Returns -1 for a character that is not a hex digit; Unescape tests for that before combining two
// digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Texts are kept in plain ASCII in the description; \xHH stands for any other byte (CP437).
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test comes first so that both digits exist. An incomplete or malformed escape is
    // copied as it stands, beginning with its backslash.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      int byte = HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]);
      // `\x00` is dropped, so an escape cannot put a NUL into a text. `\xE9` becomes the single
      // byte 14 * 16 + 9 = 233.
      if (byte != 0) out += static_cast<char>(byte);
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The whole text must be one number within the type's range: empty text, spaces, a plus sign and
// trailing characters fail, as does a minus for unsigned types. Use `value` only after success,
// since `12x` returns false with 12 already stored.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// "1994-03-17" into a packed date word; "today-N" is N days before the day mkbbs runs, so that a
// sample BBS always has files for the searches of the last week and the last month.
bool ParseDate(std::string_view text, std::uint16_t& date) {
  unsigned year, month, day;
  if (text.starts_with("today-")) {
    unsigned back;
    if (!ParseNumber(text.substr(6), back) || back > 3650) return false;
    platform::LocalDateTime now = platform::CurrentDateTime();
    // Going through day numbers carries the subtraction across month ends and leap days: today-1
    // on 1 March 2024 is 29 February.
    console::CalendarDate then = console::DayNumberToDate(
        console::DateToDayNumber(now.year, now.month, now.day) - static_cast<int>(back));
    date = console::PackDate(then.year, then.month, then.day);
    return true;
  }
  // The length and dashes are checked first, so the substr calls stay in range. The years 1980 to
  // 2107 are what a seven-bit offset from 1980 can express, as in DOS date words.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !ParseNumber(text.substr(0, 4), year) || !ParseNumber(text.substr(5, 2), month) ||
      !ParseNumber(text.substr(8, 2), day) || year < 1980 || year > 2107 || month < 1 ||
      month > 12 || day < 1 || day > 31) {
    return false;
  }
  date = console::PackDate(year, month, day);
  return true;
}

// "14:05:32" into a packed time word.
bool ParseTime(std::string_view text, std::uint16_t& time) {
  unsigned hours, minutes, seconds;
  // Each part needs two digits, because the length and the colon positions are fixed; `7:05:09` is
  // refused.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':' ||
      !ParseNumber(text.substr(0, 2), hours) || !ParseNumber(text.substr(3, 2), minutes) ||
      !ParseNumber(text.substr(6, 2), seconds) || hours > 23 || minutes > 59 || seconds > 59) {
    return false;
  }
  time = console::PackTime(hours, minutes, seconds);
  return true;
}

// Comma-separated words: cdrom, never, reclen=N, ext=N; "-" or nothing for none.
bool ParseAttributes(std::string_view text, AreaSpec& area) {
  // `rest` moves past the current word before the word is examined, so the `continue` for an empty
  // word cannot loop forever. `cdrom,reclen=80` sets one attribute bit and then the record length.
  for (std::string_view rest = text; !rest.empty();) {
    std::size_t comma = rest.find(',');
    std::string_view word = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    unsigned value = 0;
    if (word == "-" || word.empty()) continue;
    if (word == "cdrom") {
      area.attributes |= maxbase::kAreaCdRom;
    } else if (word == "never") {
      // The upper bounds are tested before the casts, so no value is shortened silently. A number
      // out of range falls through to the final branch and fails like an unknown word.
      area.attributes |= maxbase::kAreaNeverPublish;
    } else if (word.starts_with("reclen=") && ParseNumber(word.substr(7), value) && value >= 64 &&
               value <= 255) {
      area.recordLength = static_cast<std::uint8_t>(value);
    } else if (word.starts_with("ext=") && ParseNumber(word.substr(4), value) && value <= 255) {
      area.extensionCount = static_cast<std::uint16_t>(value);
    } else {
      return false;
    }
  }
  return true;
}

// Starts from zero, whereas ParseAttributes adds to what the area already holds. Flags combine, so
// `offline,deleted` sets both bits.
bool ParseFlags(std::string_view text, std::uint16_t& flags) {
  flags = 0;
  for (std::string_view rest = text; !rest.empty();) {
    std::size_t comma = rest.find(',');
    std::string_view word = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (word == "offline") {
      flags |= maxbase::kFileOffline;
    } else if (word == "deleted") {
      flags |= maxbase::kFileDeleted;
    } else if (word != "-" && !word.empty()) {
      return false;
    }
  }
  return true;
}

// The state of the parse: the open divisions, whose names prefix the names inside them.
struct Parser {
  // Entries go straight into the caller's Bbs as lines are parsed, so those before a bad line
  // remain there.
  Bbs& bbs;
  std::vector<std::string> divisions;
  std::string error;

  // The innermost open division already carries its full name, so one prefix is enough: inside
  // Main and then Dos, Utils becomes `Main.Dos.Utils`.
  std::string FullName(std::string_view name) const {
    return divisions.empty() ? std::string(name) : divisions.back() + "." + std::string(name);
  }

  // A line without a bar is its own keyword, as `end` is. The field counts given to Split let the
  // last field, a description for divisions, areas and files, contain bars.
  bool Line(std::string_view line) {
    std::string_view keyword = line.substr(0, line.find('|'));
    if (keyword == "maxpath") return Setting(line, bbs.maxPath);
    if (keyword == "areafile") return Setting(line, bbs.areaFile);
    if (keyword == "division") return Division(Split(line, 4));
    if (keyword == "end") return End();
    if (keyword == "area") return Area(Split(line, 7));
    if (keyword == "file") return File(Split(line, 8));
    if (keyword == "generate") return Generate(Split(line, 3));
    error = "unknown line";
    return false;
  }

  // A repeated keyword replaces the earlier value; an empty one is an error.
  bool Setting(std::string_view line, std::string& value) {
    std::vector<std::string_view> fields = Split(line, 2);
    if (fields.size() != 2 || fields[1].empty()) return Fail("expected keyword|value");
    value = fields[1];
    return true;
  }

  bool Division(const std::vector<std::string_view>& f) {
    if (f.size() != 4 || f[1].empty()) return Fail("expected division|NAME|ACCESS|DESCRIPTION");
    AreaSpec division;
    division.kind = EntryKind::kDivisionBegin;
    division.name = FullName(f[1]);
    division.access = f[2];
    division.description = Unescape(f[3]);
    division.extensionCount = 0;
    // The name is copied onto the stack before the move below leaves the division's strings
    // unspecified.
    divisions.push_back(division.name);
    bbs.areas.push_back(std::move(division));
    return true;
  }

  // The closing entry carries no name; its place in the list, after the division's contents, is
  // what pairs it with its beginning.
  bool End() {
    if (divisions.empty()) return Fail("end without division");
    divisions.pop_back();
    AreaSpec end;
    end.kind = EntryKind::kDivisionEnd;
    end.extensionCount = 0;
    bbs.areas.push_back(std::move(end));
    return true;
  }

  // The kind is not set here, so AreaSpec must default to kArea for the file lines that follow to
  // be accepted. The area joins the list only once its attributes have parsed.
  bool Area(const std::vector<std::string_view>& f) {
    if (f.size() != 7 || f[1].empty()) {
      return Fail("expected area|NAME|ACCESS|ATTRIBUTES|DOWNLOAD-PATH|LIST-PATH|DESCRIPTION");
    }
    AreaSpec area;
    area.name = FullName(f[1]);
    area.access = f[2];
    if (!ParseAttributes(f[3], area)) return Fail("unknown attribute");
    area.downloadPath = f[4];
    area.listPath = f[5];
    area.description = Unescape(f[6]);
    bbs.areas.push_back(std::move(area));
    return true;
  }

  bool File(const std::vector<std::string_view>& f) {
    // Files belong to the latest entry, which must be an area: after `division` or `end`, a new
    // area line has to come first.
    if (bbs.areas.empty() || bbs.areas.back().kind != EntryKind::kArea) {
      return Fail("file outside an area");
    }
    FileSpec file;
    // Twelve characters are a DOS name of eight, the dot and an extension of three.
    if (f.size() != 8 || f[1].empty() || f[1].size() > 12) {
      return Fail("expected file|NAME|DATE|TIME|SIZE|DOWNLOADS|FLAGS|DESCRIPTION");
    }
    file.name = f[1];
    if (!ParseDate(f[2], file.date)) return Fail("date is not YYYY-MM-DD");
    if (!ParseTime(f[3], file.time)) return Fail("time is not HH:MM:SS");
    if (!ParseNumber(f[4], file.size) || !ParseNumber(f[5], file.downloads)) {
      return Fail("size and downloads must be numbers");
    }
    if (!ParseFlags(f[6], file.flags)) return Fail("unknown flag");
    file.description = Unescape(f[7]);
    // Reached only when every field is valid, so a bad line adds no partial file.
    bbs.areas.back().files.push_back(std::move(file));
    return true;
  }

  // Appends COUNT generated files to the last area: enough of them to fill several listing pages
  // without writing each one out.
  bool Generate(const std::vector<std::string_view>& f) {
    if (bbs.areas.empty() || bbs.areas.back().kind != EntryKind::kArea) {
      return Fail("generate outside an area");
    }
    int count = 0;
    std::uint64_t seed = 0;
    if (f.size() != 3 || !ParseNumber(f[1], count) || count < 1 || count > 2000 ||
        !ParseNumber(f[2], seed)) {
      return Fail("expected generate|COUNT|SEED, COUNT from 1 to 2000");
    }
    // A scratch area receives the files, which are then appended after those the real area already
    // has. The number passed counts division entries too: for the first area inside a first
    // division it is 2.
    AreaSpec generated;
    GenerateFiles(generated, static_cast<int>(bbs.areas.size()), count, seed);
    std::vector<FileSpec>& files = bbs.areas.back().files;
    files.insert(files.end(), generated.files.begin(), generated.files.end());
    return true;
  }

  // Returns false so that a check can record its reason and leave in one statement.
  bool Fail(const char* reason) {
    error = reason;
    return false;
  }
};

}  // namespace

// Returns 0 on success, otherwise the number of the offending line, counted from 1, with the
// reason in `error`.
int ParseDescription(const std::string& text, Bbs& bbs, std::string& error) {
  Parser parser{bbs, {}, {}};
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its LF.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Counted before blank lines and comments are skipped, so the number agrees with what an
    // editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    // Leading blanks are removed, so the contents of a division can be indented.
    if (!parser.Line(line.substr(first))) {
      error = parser.error;
      return number;
    }
  }
  // Reports the last line of the text. An open division means at least one line was read, so the
  // number cannot be 0 and pass for success.
  if (!parser.divisions.empty()) {
    error = "division not ended";
    return number;
  }
  return 0;
}

}  // namespace mkbbs
