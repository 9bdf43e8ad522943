// The commands of listora-idx over the programs' index interface and the integrity check.
#include "commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "shared/console/console.h"
#include "shared/index/check.h"
#include "shared/index/index_api.h"

namespace idxtool {

namespace {

using btindex::IndexHandle;

constexpr int kLongestKey = btindex::kIndexBlockSize - btindex::kNodeOverhead;

// Entry lines go out in large writes; keys may be longer than a console message can be.
class EntryWriter {
 public:
  ~EntryWriter() { Flush(); }
  // Key, tab, value, and `note` after another tab when it is not empty.
  void Line(const char* key, std::size_t length, std::int32_t value, const std::string& note = "") {
    char number[16];
    const auto digits =
        static_cast<std::size_t>(std::snprintf(number, sizeof number, "\t%d", value));
    if (used_ + length + digits + note.size() + 2 > sizeof buffer_) Flush();
    Put(key, length);
    Put(number, digits);
    if (!note.empty()) {
      Put("\t", 1);
      Put(note.data(), note.size());
    }
    Put("\n", 1);
  }
  void Flush() {
    if (used_ > 0) (void)platform::WriteConsole(console::kStandardOutput, buffer_, used_);
    used_ = 0;
  }

 private:
  void Put(const char* bytes, std::size_t length) {
    std::memcpy(buffer_ + used_, bytes, length);
    used_ += length;
  }

  char buffer_[65536];
  std::size_t used_ = 0;
};

int Failure(const char* path, const char* what) {
  const std::int16_t kind = btindex::BtErrorKind();
  console::ConsolePrint(console::kStandardOutput, "%s: %s (engine error %d at %d: %s)\r\n", path,
                        what, kind, btindex::BtErrorWhere(), btindex::DescribeErrorKind(kind));
  return 1;
}

// The engine runs for the one command and is stopped on every path.
class Engine {
 public:
  Engine() : started_(btindex::IndexStartup() == btindex::kIndexDone) {}
  ~Engine() {
    if (started_) (void)btindex::IndexShutdown();
  }
  bool Started() const { return started_; }

 private:
  bool started_;
};

// Reads the key under the cursor (keys may hold any byte, so its length comes from the engine);
// false when there is none.
bool CurrentKey(IndexHandle* handle, std::string& key) {
  std::int16_t length = 0;
  key.resize(kLongestKey + 1);
  if (btindex::IndexGetKey(handle, key.data(), kLongestKey) != btindex::kIndexDone) return false;
  if (btindex::BtKeyLength(handle, &length) != btindex::kBtOk) return false;
  key.resize(static_cast<std::size_t>(length));
  return true;
}

// Splits "key<TAB>value" (an optional CR before the LF); false when the line is not of that form.
bool ParseLine(char* line, std::size_t* keyLength, std::int32_t* value) {
  std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
  if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  char* tab = std::strrchr(line, '\t');
  if (tab == nullptr || tab[1] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long number = std::strtol(tab + 1, &end, 10);
  if (*end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX) return false;
  *keyLength = static_cast<std::size_t>(tab - line);
  *value = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace

int RunCheck(const char* path) {
  btindex::CheckReport report;
  if (!btindex::CheckIndexFile(path, nullptr, &report)) {
    console::ConsolePrint(console::kStandardOutput, "%s: %s\r\n", path, report.problem.c_str());
    return 1;
  }
  console::ConsolePrint(console::kStandardOutput,
                        "%s: sound, %lld entries, height %d, %d blocks, fill %.1f%%\r\n", path,
                        static_cast<long long>(report.entries), report.height, report.blocks,
                        report.fill * 100.0);
  return 0;
}

int RunDump(const char* path) {
  Engine engine;
  if (!engine.Started()) return Failure(path, "the index engine cannot start");
  IndexHandle* handle = btindex::IndexOpen(path);
  if (handle == nullptr) return Failure(path, "cannot open the index");
  EntryWriter out;
  std::string key;
  std::int32_t value = 0;
  while (btindex::IndexNext(handle, &value) == btindex::kIndexDone) {
    if (!CurrentKey(handle, key)) return Failure(path, "cannot read a key");
    out.Line(key.data(), key.size(), value);
  }
  out.Flush();
  if (btindex::BtErrorKind() != btindex::kErrNone) return Failure(path, "the walk stopped early");
  return btindex::IndexClose(handle) == btindex::kIndexClosed
             ? 0
             : Failure(path, "cannot close the index");
}

int RunAdd(const char* path, bool create) {
  Engine engine;
  if (!engine.Started()) return Failure(path, "the index engine cannot start");
  IndexHandle* handle = create ? btindex::IndexCreate(path) : btindex::IndexOpen(path);
  if (handle == nullptr) {
    return Failure(path, create ? "cannot create the index" : "cannot open the index");
  }
  platform::LineReader input{platform::File(0)};
  static char line[kLongestKey + 64];
  long added = 0, present = 0, refused = 0, number = 0;
  while (input.ReadLine(line, sizeof line)) {
    ++number;
    std::size_t keyLength = 0;
    std::int32_t value = 0;
    if (std::strchr(line, '\n') == nullptr && std::strlen(line) == sizeof line - 1) {
      console::ConsolePrint(console::kStandardOutput, "line %ld: too long\r\n", number);
      return 1;
    }
    if (!ParseLine(line, &keyLength, &value)) {
      console::ConsolePrint(console::kStandardOutput, "line %ld: not a key, a tab and a number\r\n",
                            number);
      return 1;
    }
    if (btindex::IndexAdd(handle, line, static_cast<std::int16_t>(keyLength), value) ==
        btindex::kIndexDone) {
      ++added;
      continue;
    }
    // An entry the index holds already, or a key it cannot hold, leaves the index as it was: the
    // other lines still go in. Any other failure may have left it part-way, so adding stops.
    const std::int16_t kind = btindex::BtErrorKind();
    if (kind == btindex::kErrDuplicateEntry) {
      ++present;
    } else if (kind == btindex::kErrKeyTooLong) {
      ++refused;
      console::ConsolePrint(console::kStandardOutput,
                            "line %ld: refused: %s (%d bytes at most)\r\n", number,
                            btindex::DescribeErrorKind(kind), kLongestKey);
    } else {
      console::ConsolePrint(console::kStandardOutput, "line %ld: ", number);
      return Failure(path, "cannot add the entry");
    }
  }
  if (btindex::IndexClose(handle) != btindex::kIndexClosed) {
    return Failure(path, "cannot close the index");
  }
  console::ConsolePrint(console::kStandardOutput,
                        "%s: %ld entries added, %ld already present, %ld refused\r\n", path, added,
                        present, refused);
  return refused == 0 ? 0 : 1;
}

int RunFind(const char* path, const char* key, const FileRefNames& names) {
  Engine engine;
  if (!engine.Started()) return Failure(path, "the index engine cannot start");
  IndexHandle* handle = btindex::IndexOpen(path);
  if (handle == nullptr) return Failure(path, "cannot open the index");
  std::int32_t value = 0;
  int result = btindex::IndexFind(handle, key, &value);
  if (result == -2) return Failure(path, "the search failed");
  EntryWriter out;
  std::string found;
  auto length = static_cast<std::int16_t>(std::strlen(key));
  for (int step = result; step == btindex::kIndexFound; step = btindex::IndexNext(handle, &value)) {
    if (!CurrentKey(handle, found)) return Failure(path, "cannot read a key");
    if (btindex::IndexCompareKeys(found.data(), static_cast<std::int16_t>(found.size()), key,
                                  length) != 0) {
      break;
    }
    out.Line(found.data(), found.size(), value, names.Describe(value));
  }
  return 0;
}

}  // namespace idxtool
