// Archive reader and contents page: the input is a whole archive (or anything else), read from
// memory as gangway reads a listed file, then written as gangway's built-in contents page (on a
// page in UTF-8 for inputs of odd length, else in code page 437); and read once more under a
// memory bound too small for most archives, so that every allocation libarchive and the reader
// make may be the one refused. Whatever the bytes, each reading ends by itself within its
// limits: members kept and counted consistently, names and the description within their sizes,
// an ending that agrees with what was read; and the page is whole, with no markup but the
// layout's. libarchive itself is not built for coverage here; the
// format dictionary and the seeds (one archive of each kind, sound and hostile) lead the
// mutations into its readers.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "archive/reader.h"
#include "download/contents_page.h"
#include "shared/config/config.h"
#include "shared/site/site.h"
#include "support.h"

namespace {

// Well below libFuzzer's -timeout of 10 s, so that a slow input ends as kTimeUp, not as a hang.
constexpr auto kTimeAllowed = std::chrono::seconds(2);
// The second reading's memory: from none at all to a little, by the input's size.
constexpr std::uint64_t kScantMemory[] = {0, 64 << 10, 512 << 10};

void CheckContents(const archives::Contents& contents) {
  using archives::Description;
  using archives::Ending;
  FUZZ_CHECK(contents.members.size() <= archives::kMaxListedMembers);
  FUZZ_CHECK(contents.members.size() ==
             std::min<std::uint64_t>(contents.memberCount, archives::kMaxListedMembers));
  FUZZ_CHECK(contents.encryptedCount <= contents.memberCount);
  for (const archives::Member& member : contents.members) {
    FUZZ_CHECK(member.name.size() <= archives::kMaxNameBytes);
  }
  FUZZ_CHECK(contents.descriptionText.size() <= archives::kMaxDescriptionBytes);
  if (contents.description == Description::kNone) {
    FUZZ_CHECK(contents.descriptionName.empty() && contents.descriptionText.empty());
  } else {
    FUZZ_CHECK(archives::IsDescriptionName(contents.descriptionName));
  }
  if (contents.description == Description::kEncrypted) {
    FUZZ_CHECK(contents.descriptionText.empty());
  }
  if (contents.description == Description::kCut) {
    FUZZ_CHECK(contents.descriptionText.size() == archives::kMaxDescriptionBytes);
  }
  FUZZ_CHECK(contents.ending != Ending::kBusy);  // only a contents page makes that
  if (contents.ending == Ending::kNotAnArchive || contents.ending == Ending::kEncryptedList) {
    FUZZ_CHECK(contents.memberCount == 0);
  }
}

// The elements of the built-in layout: a "<" that opens anything else came from the archive.
bool IsLayoutTag(const std::string& tag) {
  static const std::set<std::string> kTags = {
      "!DOCTYPE", "!--", "HTML", "/HTML", "HEAD", "/HEAD", "TITLE", "/TITLE", "BODY", "/BODY",
      "P", "/P", "A", "/A", "H1", "/H1", "H2", "/H2", "STRONG", "/STRONG", "PRE", "/PRE",
      "TABLE", "/TABLE", "TR", "/TR", "TH", "/TH", "TD", "/TD"};
  return kTags.contains(tag);
}

void CheckPage(const std::string& page) {
  FUZZ_CHECK(page.starts_with("<!DOCTYPE HTML PUBLIC"));
  FUZZ_CHECK(page.ends_with("</BODY>\r\n</HTML>\r\n<!-- End of document -->\r\n"));
  for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    const std::size_t end = page.find_first_not_of(
        "/!-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", at + 1);
    FUZZ_CHECK(IsLayoutTag(page.substr(at + 1, end - at - 1)));
  }
  for (unsigned char c : page) FUZZ_CHECK(c >= 32 || c == '\r' || c == '\n' || c == '\t');
}

// The configuration of a site that shows contents pages, and one area and file to show.
struct ContentsSite {
  site::Site site;
  download::ListedFile listed;
  maxbase::FileEntry row;

  ContentsSite() {
    config::LoadDefaults(site.settings);
    site.settings.CONTENTSENABLE = 1;
    site.settings.CHARALLOWHIBIT = 1;
    site.areas.entries.resize(1);
    site.areas.entries[0].name = "Fuzz <Area>";
    site.areas.entries[0].downloadPath = "C:\\FILES\\FUZZ";
    listed.name = "FUZZ.ZIP";
    std::snprintf(row.name, sizeof row.name, "%s", listed.name.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ContentsSite shown;
  const archives::Contents contents = archives::ReadContents(
      archives::Source::OfMemory({data, size}), {kTimeAllowed, kTimeAllowed});
  CheckContents(contents);
  std::snprintf(shown.site.settings.CHARSET, sizeof shown.site.settings.CHARSET, "%s",
                size % 2 == 1 ? "UTF-8" : "");
  std::string page;
  download::WriteContentsPageBody(shown.site, shown.listed, shown.row, contents,
                                  [&page](std::string_view bytes) { page += bytes; });
  CheckPage(page);
  const std::uint64_t scant = kScantMemory[size % std::size(kScantMemory)];
  CheckContents(archives::ReadContents(archives::Source::OfMemory({data, size}),
                                       {kTimeAllowed, kTimeAllowed, scant}));
  return 0;
}
