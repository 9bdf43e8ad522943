// Download link prefixes from FILELINKPATH, MAPDRIVE rows and the area's download path.
#include "shared/template/link.h"

#include <vector>

#include "fixture.h"

namespace tmpl_test {
namespace {

// One configuration and the prefix it must give; `maps` lists localPrefix and linkPath pairs in
// row order, and `what` labels a failure.
struct PrefixCase {
  const char* what;
  const char* fileLinkPath;
  std::vector<std::pair<const char*, const char*>> maps;
  const char* downloadPath;
  const char* expected;
};

class TemplateLinkTest : public TemplateTest {
 protected:
  // Settings persist from case to case, so each call rewrites base, count, rows and path. Rows
  // past `driveMapCount` may still hold an earlier case's text, and only the count keeps them out.
  std::string Prefix(const PrefixCase& c) {
    SetField(settings.FILELINKPATH, c.fileLinkPath);
    settings.driveMapCount = static_cast<std::int16_t>(c.maps.size());
    for (std::size_t i = 0; i < c.maps.size(); ++i) {
      SetField(settings.MAPDRIVE[i].localPrefix, c.maps[i].first);
      SetField(settings.MAPDRIVE[i].linkPath, c.maps[i].second);
    }
    areas.entries[0].downloadPath = c.downloadPath;
    char prefix[tmpl::kFileLinkPrefixSize];
    // The result becomes a std::string before the local buffer goes out of scope.
    return tmpl::BuildFileLinkPrefix(settings, areas.entries[0], prefix);
  }
};

TEST_F(TemplateLinkTest, BuildsThePrefixFromBaseMappingAndPath) {
  // In "mapped drive", `d:\bbs` matches the start of `D:\BBS\UTILS\` whatever the case; `\pub`
  // replaces it after the base `/files`, and lower case with forward slashes gives
  // `/files/pub/utils/`. Without a matching row the drive is dropped instead.
  const PrefixCase cases[] = {
      {"drive path", "/files", {}, "D:\\BBS\\UTILS\\", "/files/bbs/utils/"},
      {"mapped drive", "/files", {{"d:\\bbs", "\\pub"}}, "D:\\BBS\\UTILS\\", "/files/pub/utils/"},
      {"mapped, no final separator",
       "/files/",
       {{"D:\\BBS\\", "pub/"}},
       "D:\\BBS\\UTILS",
       "/files/pub/utils/"},
      {"relative path", "/Get/", {}, "FILES\\UTILS", "/get/files/utils/"},
      {"no base", "", {}, "C:\\DL\\", "dl/"},
      {"empty path", "/Files/", {}, "", "/files/"},
      {"empty source matches all", "/f", {{"", "/all"}}, "C:\\DL\\", "/f/all/c:/dl/"},
      {"first matching row wins",
       "",
       {{"x:", "no"}, {"c:\\dl", "one"}, {"C:", "two"}},
       "C:\\DL\\NEW",
       "one/new/"},
      {"path shorter than source", "", {{"c:\\downloads", "x"}}, "C:\\DL", "dl/"},
      {"leading backslash", "", {}, "\\BBS\\FILES", "bbs/files/"},
      {"forward slashes", "/files/", {{"d:/bbs", "/pub"}}, "D:\\BBS/UTILS/", "/files/pub/utils/"},
      {"path equal to source", "/files/", {{"D:\\BBS", "/pub/"}}, "D:\\BBS\\", "/files/pub/"},
      {"drive root", "/files/", {}, "C:\\", "/files/"},
      {"drive without separator", "", {}, "C:DL", "dl/"},
      {"base ending in backslash", "\\web\\", {}, "C:\\DL", "/web/dl/"},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Prefix(c), c.expected);
  }
}

// A row matches when its whole source begins the path, so `D:\BB`, one character short of
// `d:\bbs`, finds nothing. The second row's hit shows that the scan goes on past a row that
// differs.
TEST_F(TemplateLinkTest, FindDriveMappingComparesWithoutCase) {
  settings.driveMapCount = 2;
  SetField(settings.MAPDRIVE[0].localPrefix, "E:\\CD");
  SetField(settings.MAPDRIVE[1].localPrefix, "d:\\bbs");
  EXPECT_EQ(tmpl::FindDriveMapping(settings, "D:\\BBS\\X"), &settings.MAPDRIVE[1]);
  EXPECT_EQ(tmpl::FindDriveMapping(settings, "e:\\cd"), &settings.MAPDRIVE[0]);
  EXPECT_EQ(tmpl::FindDriveMapping(settings, "D:\\BB"), nullptr);
  EXPECT_EQ(tmpl::FindDriveMapping(settings, ""), nullptr);
}

TEST_F(TemplateLinkTest, LongPrefixesAreCutAt159Characters) {
  const std::string longBase(127, 'b');
  const std::string longTarget(127, 't');
  PrefixCase c{
      "long", longBase.c_str(), {{"D:\\", longTarget.c_str()}}, "D:\\DIRECTORY\\SUB\\", ""};
  std::string prefix = Prefix(c);
  EXPECT_EQ(prefix.size(), 159u);
  // The base takes 127 characters and the separator one, which leaves 31 of the target's 127: 127
  // + 1 + 31 = 159. The directories after the mapping are lost, and so is the final slash.
  EXPECT_EQ(prefix, longBase + "/" + std::string(31, 't'));
}

}  // namespace
}  // namespace tmpl_test
