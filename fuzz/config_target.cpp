// Configuration reader: the input is a configuration file and, after its first zero byte, a
// second file that the first may INCLUDE as B.INI. Whatever the files hold, every text of the
// Settings record stays terminated inside its field and every list inside its capacity.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "shared/config/config.h"
#include "support.h"

namespace {

template <std::size_t N>
void CheckText(const char (&field)[N]) {
  FUZZ_CHECK(std::memchr(field, '\0', N) != nullptr);
}

void CheckSettings(const config::Settings& s) {
  for (const auto* field : {&s.MAXPATH, &s.HTMLPATH, &s.HTMLLINKPATH, &s.FILELINKPATH,
                            &s.CGISRVRPATH, &s.BACKGROUNDIMAGE, &s.HTMLMAST, &s.HTMLTITLE,
                            &s.HTMLHEADING, &s.RETURNLINKTITLE, &s.RETURNLINKPATH,
                            &s.SEARCHINDEXFILE, &s.FINDINDEXFILE}) {
    CheckText(*field);
  }
  for (const auto* field :
       {&s.AREADATFILE, &s.LISTPRIVBELOW, &s.HTMLFILE, &s.HTMLEXTENSION, &s.SITESFILE}) {
    CheckText(*field);
  }
  FUZZ_CHECK(s.driveMapCount >= 0 && s.driveMapCount <= config::kDriveMapCapacity);
  for (int i = 0; i < s.driveMapCount; ++i) {
    CheckText(s.MAPDRIVE[i].localPrefix);
    CheckText(s.MAPDRIVE[i].linkPath);
  }
  for (const std::vector<std::string>& list : s.templates) {
    FUZZ_CHECK(list.size() <= static_cast<std::size_t>(config::kTemplateListCapacity));
    for (const std::string& line : list) {
      FUZZ_CHECK(!line.empty() &&
                 line.size() <= static_cast<std::size_t>(config::kTemplateLineLength));
      FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    }
  }
  FUZZ_CHECK(s.templateVars.size() <= static_cast<std::size_t>(config::kTemplateVarCapacity));
  FUZZ_CHECK(s.sites.size() <= static_cast<std::size_t>(config::kSiteCapacity));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (fuzz::SilenceStandardOutput(), true);
  (void)ready;
  // An INCLUDE names a file relative to the current folder, so the files are read from inside
  // the scratch folder; the fuzzer's own folder names stay relative to where it started.
  static const std::string home = std::filesystem::current_path().string();
  FUZZ_CHECK(chdir(fuzz::ScratchDir().c_str()) == 0);
  const auto* zero =
      size > 0 ? static_cast<const std::uint8_t*>(std::memchr(data, 0, size)) : nullptr;
  std::size_t mainSize = zero != nullptr ? static_cast<std::size_t>(zero - data) : size;
  fuzz::WriteFile("A.INI", data, mainSize);
  std::size_t restAt = zero != nullptr ? mainSize + 1 : size;
  fuzz::WriteFile("B.INI", data + restAt, size - restAt);
  static config::Settings settings;
  config::LoadDefaults(settings);
  platform::FolderNames names;
  console::Report report;
  int result = config::ReadConfig(names, "A.INI", settings, report);
  FUZZ_CHECK(result == 0 || result == 1);
  CheckSettings(settings);
  FUZZ_CHECK(chdir(home.c_str()) == 0);
  return 0;
}
