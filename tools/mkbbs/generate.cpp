// Seeded generation of large believable file bases.
#include "mkbbs/generate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/ascii.h"
#include "shared/console/calendar.h"
#include "shared/maxbase/layout.h"

namespace mkbbs {
namespace {

// splitmix64: small, fast, and the same sequence on every platform and library.
class Random {
 public:
  // Any seed will do, zero included, because Next() adds its constant before it mixes.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Yields 0 to bound - 1. The bound must be above zero, since the remainder divides by it.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }
  // Keeps the top 53 bits and divides by 2^53, so the result is an exact double from 0 up to but
  // never reaching 1.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  // Percent(3) is true for the draws 0, 1 and 2 of 100. It uses up one draw whatever the outcome.
  bool Percent(int percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(static_cast<int>(N))]; }

 private:
  std::uint64_t state_;
};

// The order matters: Vocabulary takes these first and weights by position, so a word near the
// front turns up far more often. Moving or adding one changes the generated text.
constexpr const char* kCommonWords[] = {
    "the", "and", "for", "with", "of", "a", "to", "in", "DOS", "OS/2", "version", "utility", "v1.0",
    "file", "files", "program", "new", "free", "shareware", "support", "fast", "editor", "game",
    "archive", "ZIP", "Windows", "manager", "viewer", "source", "C", "Pascal", "REXX", "BBS",
    "Maximus", "FidoNet", "door", "text", "graphics", "VGA", "EGA", "sound", "Blaster", "modem",
    "terminal", "ANSI", "mouse", "memory", "disk", "backup", "compression", "registered", "update",
    "fixes", "bugs", "includes", "docs", "documentation", "requires", "386", "486", "Pentium",
    "HPFS", "FAT", "PM", "Presentation", "Manager", "WPS", "object", "desktop", "font", "printer",
    "driver", "network", "LAN", "TCP/IP", "Internet", "mail", "news", "reader", "tosser",
    "nodelist",
    "player", "MOD", "MIDI", "WAV", "GIF", "JPEG", "PCX", "screen", "saver", "clock", "calendar",
    "database", "spreadsheet", "word", "processor", "spell", "checker", "tutorial", "library",
    "compiler", "assembler", "debugger", "examples", "menu", "shell", "batch", "command", "line",
    "directory", "tree", "search", "find", "copy", "move", "delete", "rename", "sort", "list",
    "adventure", "arcade", "puzzle", "strategy", "chess", "cards", "solitaire", "Tetris", "clone",
    "levels", "players", "high", "scores", "multi-node", "online", "offline", "QWK", "packer",
    "unpacker", "LZH", "ARJ", "self-extracting", "installer", "configuration", "setup", "easy",
    "powerful", "small", "complete", "beta", "release", "final", "improved", "faster", "better"};

constexpr const char* kSyllables[] = {"ar", "be", "co", "da", "ex", "fi", "go", "hy", "in", "jo",
                                      "ka", "lu", "mo", "ne", "ox", "pa", "qu", "ri", "so", "tu",
                                      "ul", "vi", "wa", "xe", "yo", "ze", "tra", "pro", "dig"};

// Texts with the characters the page writers must encode or map.
constexpr const char* kSpecialWords[] = {
    "Gr\x81\xe1" "e", "Espa\xa4ol", "Fran\x87" "ais", "\xc9\xcd\xcd\xbb", "\xb0\xb1\xb2\xdb",
    "M\x81ller", "na\x8bve", "AT&T", "<beta>", "x > y", "R&D", "\"quoted\"", "a<b", "&amp;"};

// Repeats act as weights: ZIP fills 4 of the 13 slots.
constexpr const char* kExtensions[] = {"ZIP", "ZIP", "ZIP", "ZIP", "ARJ", "LZH", "EXE",
                                       "TXT", "ZOO", "RAR", "ARC", "GIF", "DOC"};
constexpr const char* kTopics[] = {"games", "util", "archive", "prog", "text", "comm",
                                   "graphics", "music", "os2", "dos", "win", "bbs",
                                   "hamradio", "science", "business", "edu"};
constexpr const char* kAccess[] = {"Normal", "Normal", "Normal", "Normal", "Normal", "Worthy",
                                   "Privil", "Limited", "Twit", "Sysop", "Normal/1", "Extra"};

constexpr int kVocabularySize = 4000;

// A skewed vocabulary: word k is drawn with weight 1/(k+1), like the words of real text.
class Vocabulary {
 public:
  // The fixed seed makes the vocabulary the same for every base, whatever seed the base has.
  // Invented words of two to four syllables fill the places after the common ones; a duplicate
  // merely adds to that word's share.
  Vocabulary() {
    Random random(0x5EED);
    for (const char* word : kCommonWords) words_.emplace_back(word);
    while (words_.size() < kVocabularySize) {
      std::string word;
      int syllables = 2 + random.Below(3);
      for (int i = 0; i < syllables; ++i) word += random.Pick(kSyllables);
      words_.push_back(word);
    }
    double sum = 0;
    // Running totals 1, 1.5, 1.833 and so on. They must keep rising, because Draw() does a binary
    // search in them.
    for (std::size_t k = 0; k < words_.size(); ++k) cumulative_.push_back(sum += 1.0 / (k + 1));
  }
  // Scales a draw to the grand total and takes the first word whose running total reaches it. A
  // target of 1.2 passes the total 1 and stops at 1.5, which is the second word, "and".
  const std::string& Draw(Random& random) const {
    double target = random.Unit() * cumulative_.back();
    std::size_t k = std::lower_bound(cumulative_.begin(), cumulative_.end(), target) -
                    cumulative_.begin();
    return words_[std::min(k, words_.size() - 1)];
  }

 private:
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

// Built on the first call and then shared, so the 4000 words are made only once.
const Vocabulary& SharedVocabulary() {
  // Built once and only read: the words and their weights are the same for every base.
  static const Vocabulary vocabulary;
  return vocabulary;
}

// Two syllables always reach the four characters asked for and give at most six. With up to three
// digits that can make nine, hence the cut to eight: "trapro123" becomes "TRAPRO12". Adding a dot
// and extension keeps within the 12 characters of FileSpec::name.
std::string FileName(Random& random) {
  std::string base;
  while (base.size() < 4) base += random.Pick(kSyllables);
  if (random.Percent(60)) base += std::to_string(random.Below(1000));
  base = base.substr(0, 8);
  for (char& c : base) c = platform::ToUpperAscii(c);
  return base + "." + random.Pick(kExtensions);
}

std::string Description(Random& random, const std::string& name) {
  int words;
  int kind = random.Below(100);
  // 85% of the texts have 4 to 20 words, 12% have 20 to 60 and 3% have 180 to 259.
  if (kind < 85) {
    words = 4 + random.Below(17);
  } else if (kind < 97) {
    words = 20 + random.Below(41);
  } else {
    words = 180 + random.Below(80);  // longer than the 1024 characters a reader keeps
  }
  std::string text;
  // The part before the first dot serves as a title, as in "TRAPRO12 v2.17 -".
  if (random.Percent(40)) text = name.substr(0, name.find('.')) + " v" +
                                 std::to_string(1 + random.Below(5)) + "." +
                                 std::to_string(random.Below(100)) + " -";
  const Vocabulary& vocabulary = SharedVocabulary();
  for (int i = 0; i < words; ++i) {
    const std::string& word = random.Percent(2) ? std::string(random.Pick(kSpecialWords))
                                                : vocabulary.Draw(random);
    if (!text.empty()) text += ' ';
    text += word;
    if (random.Percent(3)) text += " " + word;  // repeated words, as typed
  }
  return text;
}

std::uint32_t DownloadCount(Random& random) {
  if (random.Percent(1)) return 65536 + random.Below(100000);  // beyond the 16 bits shown
  double u = random.Unit();
  // The fourth power crowds the counts towards zero: u = 0.5 gives 125, u = 0.9 gives 1312, and
  // the top is 1999.
  return static_cast<std::uint32_t>(u * u * u * u * 2000);
}

FileSpec MakeFile(Random& random) {
  FileSpec file;
  file.name = FileName(random);
  // One draw per field, in this order, so that a seed always gives the same base.
  const int year = 1986 + random.Below(18);
  const int month = 1 + random.Below(12);
  // Stops at 28 so that the day exists in every month.
  const int day = 1 + random.Below(28);
  file.date = console::PackDate(year, month, day);
  const int hours = random.Below(24);
  const int minutes = random.Below(60);
  const int seconds = 2 * random.Below(30);
  file.time = console::PackTime(hours, minutes, seconds);
  // Spreads sizes evenly by magnitude, from about 316 bytes to about 3.2 million; a draw of 0.5
  // gives 31622.
  file.size = static_cast<std::uint32_t>(std::pow(10.0, 2.5 + 4.0 * random.Unit()));
  file.downloads = DownloadCount(random);
  // The two flags are drawn separately, so a file can be both offline and deleted.
  if (random.Percent(3)) file.flags |= maxbase::kFileOffline;
  if (random.Percent(1)) file.flags |= maxbase::kFileDeleted;
  file.description = Description(random, file.name);
  return file;
}

}  // namespace

// Leaves every area's file list empty; GenerateFiles() fills one area at a time.
Bbs GenerateAreas(int areaCount, std::uint64_t seed) {
  Bbs bbs;
  Random random(seed);
  for (int a = 0; a < areaCount; ++a) {
    AreaSpec area;
    char number[16];
    std::snprintf(number, sizeof number, "%04d", a);
    // The running number keeps area names distinct even when the same topics are picked again.
    area.name = std::string(random.Pick(kTopics)) + "." + random.Pick(kTopics) + "." + number;
    area.access = random.Pick(kAccess);
    area.description = Description(random, area.name).substr(0, 60);
    area.downloadPath = std::string("File\\A") + number;
    // Without a list path, the database's base name comes from the download folder, so both cases
    // occur.
    if (random.Percent(10)) area.listPath = std::string("Lists\\A") + number + ".BBS";
    if (random.Percent(2)) area.attributes |= maxbase::kAreaCdRom;
    area.extensionCount = static_cast<std::uint16_t>(random.Below(3));
    area.recordLength = random.Percent(90) ? 64 : 96;
    bbs.areas.push_back(std::move(area));
  }
  return bbs;
}

void GenerateFiles(AreaSpec& area, int areaNumber, int fileCount, std::uint64_t seed) {
  // Each area starts its own sequence from the seed and its number, so its files do not depend on
  // which other areas were filled before.
  Random random(seed * 0x100000001B3ull + static_cast<std::uint64_t>(areaNumber) + 1);
  area.files.clear();
  area.files.reserve(fileCount);
  for (int f = 0; f < fileCount; ++f) area.files.push_back(MakeFile(random));
}

}  // namespace mkbbs
