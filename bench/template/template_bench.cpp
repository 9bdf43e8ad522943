// Expanding template lines, one line per iteration, over a bound file base of 2000 files with
// descriptions shaped like a real BBS's (mostly one-liners, some paragraphs, a few at the
// 1024-character limit; now and then markup characters and CP437 bytes). The lines are those of
// the sample configuration: a listing item with FILEDESC, an index item, and a line made of
// variables only, each taken apart and expanded per row as index pages, headers and result pages
// do; and the listing item prepared once and expanded per row, as listing pages do. Figures:
// lines and output bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "shared/template/template.h"

namespace {

constexpr int kFileCount = 2000;
constexpr int kAreaCount = 200;

constexpr char kListingItemLine[] =
    "<DIV CLASS=\"row\" ROLE=\"row\"><SPAN ROLE=\"cell\" CLASS=\"fn\"><A HREF=\"%FILELINK%\">"
    "%FILENAME%</A></SPAN><SPAN ROLE=\"cell\" CLASS=\"num\">%FILESIZE%</SPAN><SPAN ROLE=\"cell\" "
    "CLASS=\"date\">%FILEDATE%</SPAN><SPAN ROLE=\"cell\" CLASS=\"num\">%FILEDNLOAD%</SPAN><SPAN "
    "ROLE=\"cell\" CLASS=\"desc\">%FILEDESC%</SPAN></DIV>";
constexpr char kIndexItemLine[] =
    "<A CLASS=\"area\" HREF=\"%AREALINK%\"><SPAN CLASS=\"name\">%AREANAME%</SPAN><SPAN "
    "CLASS=\"desc\">%AREADESC%</SPAN></A>";
constexpr char kVariableLine[] =
    "%FILENAME%|%FILESIZE%|%FILEDATE% %FILETIME%|%FILEDNLOAD%|%FILECOUNT%/%FILETOTALCOUNT%|"
    "%FILEBYTES%/%FILETOTALBYTES%|%PAGENAME%|%SYSDATE% %SYSTIME%|%FILEPAGENUMBER%/"
    "%FILEPAGETOTAL%|%VARSCHEMENM%|%IFROOT%root%ENDIF%|50% off";

const char* const kSyllables[] = {"ar", "be", "con", "da", "el", "fi", "gra", "hu",  "in",
                                  "jo", "ka", "lu",  "me", "no", "op", "pra", "qui", "ro",
                                  "sa", "te", "un",  "vi", "wo", "xe", "yo",  "ze"};
const char* const kSpecialWords[] = {"R&D",     "<new>",  "\"best\"", "#1",
                                     "caf\x82", "\xe1la", "50%",      "C++"};

class Words {
 public:
  explicit Words(std::uint32_t seed) : random_(seed) {}
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  std::string Word() {
    if (Below(100) < 2) return kSpecialWords[Below(std::size(kSpecialWords))];
    std::string word;
    for (int i = 1 + Below(3); i > 0; --i) word += kSyllables[Below(std::size(kSyllables))];
    return word;
  }
  std::string Text(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
      if (i > 0) text += ' ';
      text += Word();
    }
    return text.substr(0, 1024);
  }
  std::string Description() {
    int kind = Below(100);
    return Text(kind < 85 ? 4 + Below(17) : kind < 97 ? 20 + Below(41) : 180 + Below(80));
  }

 private:
  std::mt19937 random_;
};

// The engine bound to a generated file base, with the sample configuration's settings.
struct Fixture {
  config::Settings settings{};
  maxbase::AreaTable areas;
  maxbase::FileTable files;
  tmpl::TemplateEngine engine{{&settings, &areas, &files}};

  Fixture() {
    for (int i = 0; i < 256; ++i) settings.CharMap[i] = static_cast<std::uint8_t>(i);
    settings.CHARALLOWHIBIT = 1;
    std::strcpy(settings.HTMLEXTENSION, "Html");
    std::strcpy(settings.HTMLTITLE, "The_Lighthouse_BBS");
    for (const char* name : {"VARSCHEMENM", "CSSBASE", "CSSHEAD", "CSSMAIN", "CSSAREAS", "CSSFILES",
                             "CSSCELLS", "CSSFORM", "CSSSMALL"})
      settings.templateVars.push_back({name, std::string("value of ") + name});
    Words words(1);
    areas.entries.resize(kAreaCount);
    for (maxbase::AreaEntry& area : areas.entries) {
      area.name = words.Word() + "." + words.Word();
      area.description = words.Text(3 + words.Below(6));
    }
    files.rows.resize(kFileCount);
    for (maxbase::FileEntry& file : files.rows) {
      const std::string name = words.Word().substr(0, 8) + ".ZIP";  // at most 12 characters
      std::memcpy(file.name, name.data(), name.size());
      file.size = static_cast<std::uint32_t>(words.Below(4000000));
      file.downloadCount = static_cast<std::uint16_t>(words.Below(500));
      file.date = static_cast<std::uint16_t>((words.Below(40) << 9) | (1 + words.Below(12)) << 5 |
                                             (1 + words.Below(28)));
      file.description = words.Description();
    }
    tmpl::ClearPageVariables(engine);
    tmpl::PageContext& page = engine.page;
    page.pageName = "Utilities for DOS";
    page.pageTotal = 4;
    page.pageNumber = 2;
    page.depth = 2;
    std::strcpy(page.fileLinkPrefix, "/files/bbs/utils/");
  }
};

// Expands `line` once per iteration, for the next area or file row each time, as the page writers
// do: from the configuration's own copy of the line into the line buffer.
void ExpandLines(benchmark::State& state, std::string_view line, int rows, bool byArea) {
  static Fixture fixture;
  std::int64_t bytes = 0;
  int row = 0;
  for (auto _ : state) {
    const auto index = static_cast<std::uint16_t>(row);
    std::string_view expanded = byArea ? tmpl::ExpandTemplateLine(fixture.engine, line, index, 0)
                                       : tmpl::ExpandTemplateLine(fixture.engine, line, 0, index);
    bytes += static_cast<std::int64_t>(expanded.size());
    benchmark::DoNotOptimize(expanded.data());
    if (++row == rows) row = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}

// Expands `line`, prepared once as a listing page prepares its item lines, for the next file row
// each iteration.
void ExpandPreparedLines(benchmark::State& state, std::string_view line) {
  static Fixture fixture;
  const tmpl::PreparedLine prepared(fixture.engine, line);
  std::int64_t bytes = 0;
  int row = 0;
  for (auto _ : state) {
    std::string_view expanded =
        tmpl::ExpandPrepared(fixture.engine, prepared, 0, static_cast<std::uint16_t>(row));
    bytes += static_cast<std::int64_t>(expanded.size());
    benchmark::DoNotOptimize(expanded.data());
    if (++row == kFileCount) row = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}

void BM_ListingItemLine(benchmark::State& state) {
  ExpandLines(state, kListingItemLine, kFileCount, false);
}
BENCHMARK(BM_ListingItemLine);

void BM_IndexItemLine(benchmark::State& state) {
  ExpandLines(state, kIndexItemLine, kAreaCount, true);
}
BENCHMARK(BM_IndexItemLine);

void BM_VariableLine(benchmark::State& state) {
  ExpandLines(state, kVariableLine, kFileCount, false);
}
BENCHMARK(BM_VariableLine);

void BM_PreparedListingItemLine(benchmark::State& state) {
  ExpandPreparedLines(state, kListingItemLine);
}
BENCHMARK(BM_PreparedListingItemLine);

}  // namespace

BENCHMARK_MAIN();
