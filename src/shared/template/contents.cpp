// The names of archive contents: the link from a listing to a file's contents page, and that
// page's own variables (the archive given as TemplateSources::contents, the member of an item
// line at PageContext::memberIndex). Names and the description text come from the archive, so
// they go through the encoders like every text of the file base; numbers are written as they are.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "shared/console/calendar.h"
#include "shared/escape/escape.h"
#include "shared/template/catalogue.h"
#include "shared/template/sources.h"

namespace tmpl {
namespace {

using archives::Contents;
using archives::Description;
using archives::Ending;

constexpr std::uint16_t kTextLimit = 255;
static_assert(archives::kMaxDescriptionBytes == 64 * 1024, "the note names the limit: 64 KB");

// A text from an archive in the page's characters: a text in UTF-8 (a 7z name, an LZH name
// libarchive turned into UTF-8) as it is on a page in UTF-8 and in code page 437 on any other;
// every other text is the BBS's own code page 437, as the file base's texts are. Returns the
// text to encode under `rules`, which it adjusts; `converted` holds the text when it had to be.
std::string_view InPageCharacters(std::string_view text, escape::CharRules& rules,
                                  std::string& converted) {
  const bool hasHighBytes =
      std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
  if (!hasHighBytes || !escape::IsUtf8(text)) return text;
  if (rules.utf8) {
    rules.textInUtf8 = true;
    return text;
  }
  converted = escape::Utf8ToCp437(text);
  return converted;
}

void AppendArchiveText(const ExpansionRow& row, LineWriter& out, std::string_view text) {
  if (text.empty()) return;
  escape::CharRules rules = row.rules;
  std::string converted;
  char encoded[kTextLimit + 3];
  out.Append(escape::EncodeHtml(encoded, kTextLimit, InPageCharacters(text, rules, converted),
                                rules));
}

void AppendCount(LineWriter& out, std::uint64_t count, const char* one, const char* many) {
  out.AppendUnsigned(count);
  out.Append(count == 1 ? one : many);
}

bool DescriptionIsIncomplete(const Contents& contents) {
  return contents.description == Description::kCut ||
         contents.description == Description::kEncrypted ||
         contents.description == Description::kDamaged ||
         contents.description == Description::kOutOfMemory;
}

// ---- Listing pages --------------------------------------------------------------------------

bool ContentsEnabled(const ExpansionRow& row) { return row.settings.CONTENTSENABLE != 0; }

void FileContentsLink(const ExpansionRow& row, LineWriter& out) {
  if (!ContentsEnabled(row)) return;
  char name[kTextLimit];
  out.Append(FieldText(row.page.fileLinkPrefix));
  out.Append(escape::EncodeUrl(name, kTextLimit,
                               std::string_view(row.file.name, strnlen(row.file.name,
                                                                       sizeof row.file.name)),
                               row.rules));
  out.Append("?contents");
}

bool IfFileContents(const ExpansionRow& row) {
  return ContentsEnabled(row) &&
         archives::IsArchiveName(std::string_view(
             row.file.name, strnlen(row.file.name, sizeof row.file.name)));
}

// ---- The contents page ----------------------------------------------------------------------

void ContentsCount(const ExpansionRow& row, LineWriter& out) {
  out.AppendUnsigned(row.contents.memberCount);
}

std::uint64_t UnlistedMembers(const Contents& contents) {
  return contents.memberCount - contents.members.size();
}

void ContentsMore(const ExpansionRow& row, LineWriter& out) {
  out.AppendUnsigned(UnlistedMembers(row.contents));
}

bool IfContentsMore(const ExpansionRow& row) { return UnlistedMembers(row.contents) > 0; }

bool IfContentsList(const ExpansionRow& row) { return !row.contents.members.empty(); }

void ContentsFormat(const ExpansionRow& row, LineWriter& out) {
  AppendArchiveText(row, out, row.contents.format);
}

bool IfContentsNote(const ExpansionRow& row) {
  const Contents& contents = row.contents;
  return contents.ending != Ending::kComplete || contents.memberCount == 0 ||
         contents.encryptedCount > 0 || DescriptionIsIncomplete(contents);
}

// Starts a sentence of the note: a space after the one before.
void StartSentence(LineWriter& out, std::size_t noteStart) {
  if (out.Length() > noteStart) out.AppendChar(' ');
}

// How the reading went, in whole sentences: how it ended, then the encrypted members, then what
// became of the description.
void ContentsNote(const ExpansionRow& row, LineWriter& out) {
  const Contents& contents = row.contents;
  const std::size_t start = out.Length();
  switch (contents.ending) {
    case Ending::kComplete:
      if (contents.memberCount == 0) out.Append("The archive holds no members.");
      break;
    case Ending::kNotAnArchive:
      out.Append("This file is not an archive that can be looked inside.");
      break;
    case Ending::kDamaged:
      if (contents.memberCount == 0) {
        out.Append("The archive is damaged: none of its members can be listed.");
      } else {
        out.Append("The archive is damaged after its first ");
        AppendCount(out, contents.memberCount, " member", " members");
        out.Append("; the list stops there.");
      }
      break;
    case Ending::kEncryptedList:
      out.Append("The archive's list of members is encrypted: it cannot be shown.");
      break;
    case Ending::kTimeUp:
      out.Append("Reading the archive took longer than ");
      AppendCount(out, static_cast<std::uint64_t>(contents.timeAllowed.count() / 1000), " second",
                  " seconds");
      out.Append(": ");
      AppendCount(out, contents.memberCount, " member was", " members were");
      out.Append(" read, and the archive may hold more.");
      break;
    case Ending::kOutOfMemory:
      out.Append("Reading the archive needs more memory than this server gives one page: ");
      AppendCount(out, contents.memberCount, " member was", " members were");
      out.Append(" read, and the archive may hold more.");
      break;
    case Ending::kBusy:
      out.Append(
          "Other archives are being looked inside just now: ask for this page again in a "
          "few seconds.");
      break;
  }
  if (contents.encryptedCount > 0) {
    StartSentence(out, start);
    AppendCount(out, contents.encryptedCount, " member is", " members are");
    out.Append(" encrypted.");
  }
  if (DescriptionIsIncomplete(contents)) {
    StartSentence(out, start);
    AppendArchiveText(row, out, contents.descriptionName);
    if (contents.description == Description::kCut) {
      out.Append(" is longer than 64 KB: its first 64 KB are shown.");
    } else if (contents.description == Description::kEncrypted) {
      out.Append(" is encrypted.");
    } else if (contents.description == Description::kOutOfMemory) {
      out.Append(" needs more memory to be unpacked than this server gives one page.");
    } else {
      out.Append(" could not be read to its end: what could be read is shown.");
    }
  }
}

bool IfContentsDiz(const ExpansionRow& row) { return !row.contents.descriptionText.empty(); }

void ContentsDizName(const ExpansionRow& row, LineWriter& out) {
  AppendArchiveText(row, out, row.contents.descriptionName);
}

// The description's whole text, up to 64 KB, for a preformatted block; a contents page expands
// its lines with room for all of it (WriteContentsPageBody). A text in UTF-8 is taken as such, as
// names are; CR LF and TAB stay as they are, other control bytes are dropped.
void ContentsDiz(const ExpansionRow& row, LineWriter& out) {
  escape::CharRules rules = row.rules;
  std::string converted, encoded;
  escape::AppendHtmlForms(encoded,
                          InPageCharacters(row.contents.descriptionText, rules, converted),
                          rules);
  out.Append(encoded);
}

void MemberName(const ExpansionRow& row, LineWriter& out) {
  AppendArchiveText(row, out, row.member.name);
}

// A folder has no size of its own; a size the archive does not give is left out too.
bool ShowsSize(const archives::Member& member) { return member.sizeKnown && !member.folder; }

void MemberSize(const ExpansionRow& row, LineWriter& out) {
  if (ShowsSize(row.member)) out.AppendUnsigned(row.member.size);
}

void MemberSizeText(const ExpansionRow& row, LineWriter& out) {
  if (ShowsSize(row.member)) AppendReadableSize(out, row.member.size);
}

// Lets a layout leave out the size's label too where there is no size to show.
bool IfMemberSize(const ExpansionRow& row) { return ShowsSize(row.member); }

// The member's date in this machine's local time, the time the BBS's own archivers wrote.
void MemberDate(const ExpansionRow& row, LineWriter& out) {
  if (!row.member.modifiedKnown) return;
  const platform::LocalDateTime when = platform::LocalDateTimeAt(row.member.modified);
  AppendDate(out, when.year, when.month, when.day);
}

void MemberTime(const ExpansionRow& row, LineWriter& out) {
  if (!row.member.modifiedKnown) return;
  const platform::LocalDateTime when = platform::LocalDateTimeAt(row.member.modified);
  AppendTimeOfDay(out, when.hours, when.minutes, when.seconds);
}

bool IfMemberEncrypted(const ExpansionRow& row) { return row.member.encrypted; }

constexpr Builtin kContentsBuiltins[] = {
    {"FILECONTENTSLINK", nullptr, FileContentsLink},
    {"IFFILECONTENTS", IfFileContents, nullptr},
    {"CONTENTSCOUNT", nullptr, ContentsCount},
    {"CONTENTSMORE", nullptr, ContentsMore},
    {"IFCONTENTSMORE", IfContentsMore, nullptr},
    {"IFCONTENTSLIST", IfContentsList, nullptr},
    {"CONTENTSFORMAT", nullptr, ContentsFormat},
    {"CONTENTSNOTE", nullptr, ContentsNote},
    {"IFCONTENTSNOTE", IfContentsNote, nullptr},
    {"CONTENTSDIZ", nullptr, ContentsDiz},
    {"CONTENTSDIZNAME", nullptr, ContentsDizName},
    {"IFCONTENTSDIZ", IfContentsDiz, nullptr},
    {"MEMBERNAME", nullptr, MemberName},
    {"MEMBERSIZE", nullptr, MemberSize},
    {"MEMBERSIZETEXT", nullptr, MemberSizeText},
    {"IFMEMBERSIZE", IfMemberSize, nullptr},
    {"MEMBERDATE", nullptr, MemberDate},
    {"MEMBERTIME", nullptr, MemberTime},
    {"IFMEMBERENCRYPTED", IfMemberEncrypted, nullptr},
};

}  // namespace

const Builtin* FindContentsBuiltin(const UpperName& name) {
  for (const Builtin& builtin : kContentsBuiltins) {
    if (builtin.name == name.View()) return &builtin;
  }
  return nullptr;
}

}  // namespace tmpl
