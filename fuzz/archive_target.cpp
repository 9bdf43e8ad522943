// Archive reader: the input is a whole archive (or anything else), read from memory as gangway
// reads a listed file. Whatever the bytes, the reading ends by itself within its limits: members
// kept and counted consistently, names and the description within their sizes, and an ending
// that agrees with what was read. libarchive itself is not built for coverage here; the
// format dictionary and the seeds (one archive of each kind, sound and hostile) lead the
// mutations into its readers.
#include <chrono>
#include <cstdint>

#include "archive/reader.h"
#include "support.h"

namespace {

// Well below libFuzzer's -timeout of 10 s, so that a slow input ends as kTimeUp, not as a hang.
constexpr auto kTimeAllowed = std::chrono::seconds(2);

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
  if (contents.ending == Ending::kNotAnArchive || contents.ending == Ending::kEncryptedList) {
    FUZZ_CHECK(contents.memberCount == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const archives::Contents contents = archives::ReadContents(
      archives::Source::OfMemory({data, size}), std::chrono::steady_clock::now() + kTimeAllowed);
  CheckContents(contents);
  return 0;
}
