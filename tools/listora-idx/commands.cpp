// The commands of listora-idx over the programs' index interface and the integrity check.
#include "commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/console/console.h"
#include "shared/index/check.h"
#include "shared/index/index_api.h"

namespace idxtool {

namespace {

using btindex::IndexHandle;

// The longest key one index block can hold beside the node's own data. It bounds the key buffer
// and the input line, and is the limit named in refusals.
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

int Failure(const btindex::Engine& engine, const char* path, const char* what) {
  const std::int16_t kind = btindex::BtErrorKind(engine);
  console::ConsolePrint(console::kStandardOutput, "%s: %s (engine error %d at %d: %s)\r\n", path,
                        what, kind, btindex::BtErrorWhere(engine),
                        btindex::DescribeErrorKind(kind));
  return 1;
}

// Starts the command's own engine and opens the index through it (creates it with `create`): the
// handle, or nullptr once the failure is reported. The engine stops when the command ends.
IndexHandle* StartAndOpen(btindex::Engine& engine, platform::FolderNames& names, const char* path,
                          bool create = false) {
  if (btindex::IndexStartup(engine) != btindex::Result::kOk) {
    Failure(engine, path, "the index engine cannot start");
    return nullptr;
  }
  IndexHandle* handle =
      create ? btindex::IndexCreate(engine, names, path) : btindex::IndexOpen(engine, names, path);
  if (handle == nullptr) {
    Failure(engine, path, create ? "cannot create the index" : "cannot open the index");
  }
  return handle;
}

// Reads the key under the cursor (keys may hold any byte, so its length comes from the engine);
// false when there is none.
bool CurrentKey(btindex::Engine& engine, IndexHandle* handle, std::string& key) {
  std::int16_t length = 0;
  key.resize(kLongestKey + 1);
  if (btindex::IndexGetKey(engine, handle, key.data(), kLongestKey) != btindex::Result::kOk) {
    return false;
  }
  if (btindex::BtKeyLength(engine, handle, &length) != btindex::Result::kOk) return false;
  key.resize(static_cast<std::size_t>(length));
  return true;
}

// Splits "key<TAB>value" (an optional CR before the LF); false when the line is not of that form.
bool ParseLine(char* line, std::size_t* keyLength, std::int32_t* value) {
  std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
  if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  // The last tab separates key and value, so a key may itself contain tabs: `a<TAB>b<TAB>7` gives
  // the key `a<TAB>b` and the value 7.
  char* tab = std::strrchr(line, '\t');
  // An empty value has to be rejected here: strtol would return 0 with `end` at the terminating
  // NUL, which passes the test below.
  if (tab == nullptr || tab[1] == '\0') return false;
  // strtol sets errno on overflow but does not clear it on success, so an old error would spoil a
  // good line.
  errno = 0;
  char* end = nullptr;
  long number = std::strtol(tab + 1, &end, 10);
  // Text after the number fails the line. The range test matters where long is wider than 32 bits:
  // 3000000000 converts without error there but does not fit the value.
  if (*end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX) return false;
  *keyLength = static_cast<std::size_t>(tab - line);
  *value = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace

int RunCheck(const char* path) {
  platform::FolderNames names;
  btindex::CheckReport report;
  if (btindex::CheckIndexFile(names, path, nullptr, &report) != btindex::Result::kOk) {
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
  btindex::Engine engine;
  platform::FolderNames names;
  IndexHandle* handle = StartAndOpen(engine, names, path);
  if (handle == nullptr) return 1;
  EntryWriter out;
  std::string key;
  std::int32_t value = 0;
  btindex::Result step = btindex::Result::kOk;
  while ((step = btindex::IndexNext(engine, handle, &value)) == btindex::Result::kOk) {
    if (!CurrentKey(engine, handle, key)) return Failure(engine, path, "cannot read a key");
    out.Line(key.data(), key.size(), value);
  }
  out.Flush();
  if (step != btindex::Result::kEnd) return Failure(engine, path, "the walk stopped early");
  return btindex::IndexClose(engine, handle) == btindex::Result::kOk
             ? 0
             : Failure(engine, path, "cannot close the index");
}

int RunAdd(const char* path, bool create) {
  btindex::Engine engine;
  platform::FolderNames names;
  IndexHandle* handle = StartAndOpen(engine, names, path, create);
  if (handle == nullptr) return 1;
  platform::LineReader input{platform::File(0)};
  std::vector<char> buffer(kLongestKey + 64);
  char* line = buffer.data();
  long added = 0, present = 0, refused = 0, number = 0;
  while (input.ReadLine(line, buffer.size())) {
    ++number;
    std::size_t keyLength = 0;
    std::int32_t value = 0;
    if (std::strchr(line, '\n') == nullptr && std::strlen(line) == buffer.size() - 1) {
      console::ConsolePrint(console::kStandardOutput, "line %ld: too long\r\n", number);
      return 1;
    }
    if (!ParseLine(line, &keyLength, &value)) {
      console::ConsolePrint(console::kStandardOutput, "line %ld: not a key, a tab and a number\r\n",
                            number);
      return 1;
    }
    if (btindex::IndexAdd(engine, handle, line, static_cast<std::int16_t>(keyLength), value) ==
        btindex::Result::kOk) {
      ++added;
      continue;
    }
    // An entry the index holds already, or a key it cannot hold, leaves the index as it was: the
    // other lines still go in. Any other failure may have left it part-way, so adding stops.
    const std::int16_t kind = btindex::BtErrorKind(engine);
    if (kind == btindex::kErrDuplicateEntry) {
      ++present;
    } else if (kind == btindex::kErrKeyTooLong) {
      ++refused;
      console::ConsolePrint(console::kStandardOutput,
                            "line %ld: refused: %s (%d bytes at most)\r\n", number,
                            btindex::DescribeErrorKind(kind), kLongestKey);
    } else {
      console::ConsolePrint(console::kStandardOutput, "line %ld: ", number);
      return Failure(engine, path, "cannot add the entry");
    }
  }
  if (btindex::IndexClose(engine, handle) != btindex::Result::kOk) {
    return Failure(engine, path, "cannot close the index");
  }
  console::ConsolePrint(console::kStandardOutput,
                        "%s: %ld entries added, %ld already present, %ld refused\r\n", path, added,
                        present, refused);
  return refused == 0 ? 0 : 1;
}

int RunFind(const char* path, const char* key, const FileRefNames& names) {
  btindex::Engine engine;
  platform::FolderNames folders;
  IndexHandle* handle = StartAndOpen(engine, folders, path);
  if (handle == nullptr) return 1;
  std::int32_t value = 0;
  const btindex::Result found = btindex::IndexFind(engine, handle, key, &value);
  if (found == btindex::Result::kFailed) return Failure(engine, path, "the search failed");
  if (found != btindex::Result::kFound) return 0;
  EntryWriter out;
  std::string text;
  auto length = static_cast<std::int16_t>(std::strlen(key));
  do {
    if (!CurrentKey(engine, handle, text)) return Failure(engine, path, "cannot read a key");
    if (btindex::IndexCompareKeys(text.data(), static_cast<std::int16_t>(text.size()), key,
                                  length) != 0) {
      break;
    }
    out.Line(text.data(), text.size(), value, names.Describe(value));
  } while (btindex::IndexNext(engine, handle, &value) == btindex::Result::kOk);
  return 0;
}

}  // namespace idxtool
