// Overlong expansions: the line buffer is never overrun, and a cut line stays well-formed (no
// half entity, no CR without its LF, CR LF and NUL at the end).
#include <cstdio>
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "shared/template/page_output.h"
#include "shared/escape/escape.h"

namespace tmpl_test {
namespace {

// Checks that `line` is a complete expanded line: CR LF at its end, every CR followed by LF and
// every "&" opening an entity that is closed within eight characters.
void ExpectWellFormed(const std::string& line) {
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r') {
      ASSERT_LT(i + 1, line.size());
      EXPECT_EQ(line[i + 1], '\n') << "at " << i;
    }
    if (line[i] == '&') {
      std::size_t close = line.find(';', i);
      ASSERT_NE(close, std::string::npos) << "at " << i;
      EXPECT_LT(close - i, 8u) << "at " << i;
    }
  }
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class TemplateLimitsTest : public TemplateTest {};

TEST_F(TemplateLimitsTest, LongDescriptionsAreCutBeforeAnEntityWouldBeSplit) {
  files.rows[0].description = std::string(1024, '<');
  std::string piece = Repeat("&lt;", 70) + "\r\n";
  // Seven pieces fit; of the eighth, whole entities up to the limit of 2045 characters.
  EXPECT_EQ(Expand("%FILEDESC%"), Repeat(piece, 7) + Repeat("&lt;", 17) + "\r\n");

  settings.CHARALLOWHIBIT = 1;
  files.rows[0].description = std::string(1024, '\xbc');
  std::string line = Expand("%FILEDESC%");
  EXPECT_EQ(line, Repeat(Repeat("&frac14;", 70) + "\r\n", 3) + Repeat("&frac14;", 44) + "\r\n");
  settings.CHARALLOWHIBIT = 0;
  EXPECT_EQ(Expand("%FILEDESC%"), Repeat("No description available\r\n", 15) + "\r\n");
}

TEST_F(TemplateLimitsTest, ACutNeverSplitsCrLf) {
  settings.templateVars = {{"V", std::string(2044, 'x') + "\r\nmore"}};
  EXPECT_EQ(Expand("%V%"), std::string(2044, 'x') + "\r\n");
  settings.templateVars = {{"V", std::string(2043, 'x') + "\r\nmore"}};
  EXPECT_EQ(Expand("%V%"), std::string(2043, 'x') + "\r\n\r\n");
}

// On a page in UTF-8 the line is cut at whole characters, wherever the limit falls within one:
// in the expansion of a description and in the template's own text.
TEST_F(TemplateLimitsTest, OnUtf8PagesACutKeepsWholeCharacters) {
  SetField(settings.CHARSET, "UTF-8");
  files.rows[0].description = std::string(1024, '\xCD');  // "═", three bytes in UTF-8
  for (int shift = 0; shift < 3; ++shift) {
    SCOPED_TRACE(shift);
    const std::string prefix(static_cast<std::size_t>(shift), 'x');
    const std::string line = Expand(prefix + "%FILEDESC%");
    ExpectWellFormed(line);
    EXPECT_TRUE(escape::IsUtf8(line));
    EXPECT_GT(line.size(), 2040u);
    const std::string verbatim = Expand(prefix + Repeat("\xE2\x95\x90", 700));
    EXPECT_TRUE(escape::IsUtf8(verbatim));
    EXPECT_GT(verbatim.size(), 2040u);
  }
}

TEST_F(TemplateLimitsTest, AFullLineBufferWithoutNulIsReadUpToItsLastByte) {
  std::memset(engine.lineBuffer, 'x', tmpl::kLineBufferSize);
  std::string line(tmpl::ExpandTemplateLine(
      engine, std::string_view(engine.lineBuffer, tmpl::kLineBufferSize), 0, 0));
  EXPECT_EQ(line, std::string(2045, 'x') + "\r\n");
}

TEST_F(TemplateLimitsTest, NothingIsAppendedAfterACut) {
  files.rows[0].description = std::string(1024, '&');
  std::string line = Expand("%FILEDESC%<END>");
  ExpectWellFormed(line);
  EXPECT_EQ(line.find("<END>"), std::string::npos);
  EXPECT_LE(line.size(), 2047u);
}

TEST_F(TemplateLimitsTest, SixtyThreeFullLinesOfVariablesStayBounded) {
  settings.CHARALLOWHIBIT = 1;
  settings.SEARCHENABLE = 1;
  settings.FINDENABLE = 1;
  areas.entries[0].name = std::string(200, '<') + "\xe9 \"#%";
  areas.entries[0].description = std::string(1024, '\xff');
  files.rows[0].description = std::string(1024, '"');
  Page().pageTotal = 65535;
  Page().pageNumber = 3;
  Page().searchText = "\"<&>\"";
  const char* variables[] = {"%FILEDESC%",          "%AREANAME%", "%AREALINK%", "%SEARCHFORM%",
                             "%FILEMULTIPAGELINK%", "%AREADESC%", "%%%",        "%x%y"};
  std::vector<std::string> lines;
  for (int i = 0; i < 63; ++i) {
    std::string line;
    for (int k = i; line.size() < 510; ++k) line += variables[k % std::size(variables)];
    lines.push_back(line.substr(0, 510));
  }
  for (const std::string& line : lines) {
    std::string expanded = Expand(line);
    SCOPED_TRACE(line.substr(0, 40));
    EXPECT_LE(expanded.size(), static_cast<std::size_t>(tmpl::kLineBufferSize - 1));
    ExpectWellFormed(expanded);
  }

  const std::string path = testing::TempDir() + "template_limits_page.html";
  {
    platform::FolderNames names;
    platform::File page = platform::CreateOrReplace(names, path);
    ASSERT_TRUE(page.IsOpen());
    tmpl::PageOutput(engine, platform::FileSink(page), 0).WriteTemplateList(lines, 0, 0);
  }
  std::ifstream in(path, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_LE(written.size(), 63u * (tmpl::kLineBufferSize - 1));
  EXPECT_GT(written.size(), 63u * 1900);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tmpl_test
