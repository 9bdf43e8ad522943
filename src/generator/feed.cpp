// The Atom feed of new files. Everything in it is derived from the file base and the
// configuration, never from the run's clock except through the choice of files, so that a run on
// an unchanged base writes the same bytes: the feed's date is its newest entry's, and an entry's
// id is made of the site's host, the file's date and its download path.
#include <cstdio>
#include <string>
#include <string_view>

#include "generator/generator.h"
#include "generator/new_files.h"
#include "generator/page_file.h"
#include "generator/pages.h"
#include "generator/site_address.h"
#include "platform/platform.h"
#include "shared/escape/escape.h"
#include "shared/escape/xml.h"
#include "shared/template/link.h"

namespace generator {
namespace {

// The date of a feed without entries: the first day a file date can name.
constexpr char kNoEntriesDate[] = "1980-01-01T00:00:00Z";
constexpr std::uint16_t kFileLinkLimit = 255;  // as FILELINK escapes a file's name

void AppendXml(std::string& out, std::string_view text) { escape::AppendXmlText(out, text); }

// "<tag>text</tag>" on a line of its own, the text (from the file base, or with `setting` from the
// configuration) XML-escaped.
void AppendElement(std::string& out, std::string_view indent, std::string_view tag,
                   std::string_view text, bool setting = false) {
  out.append(indent).append("<").append(tag).append(">");
  if (setting) {
    escape::AppendXmlSettingText(out, text);
  } else {
    AppendXml(out, text);
  }
  out.append("</").append(tag).append(">\n");
}

// The date of a file ("2024-03-01"), the part both its time stamp and its id use.
std::string FileDay(const maxbase::FileEntry& file) {
  const console::CalendarDate d = console::UnpackDate(file.date);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", d.year, d.month, d.day);
  return text;
}

// The file's date and time as RFC 3339 gives them, with the offset of this machine's local time
// on that day, since the BBS stamps its files in local time. A time that is no clock time is
// midnight.
std::string FileTimestamp(const maxbase::FileEntry& file) {
  const console::CalendarDate d = console::UnpackDate(file.date);
  console::ClockTime t = console::UnpackTime(file.time);
  if (t.hours > 23 || t.minutes > 59 || t.seconds > 59) t = {0, 0, 0};
  const int offset = platform::UtcOffsetMinutes({d.year, d.month, d.day, t.hours, t.minutes,
                                                 t.seconds});
  char text[64];
  std::snprintf(text, sizeof text, "%sT%02u:%02u:%02u", FileDay(file).c_str(), t.hours, t.minutes,
                t.seconds);
  std::string stamp = text;
  if (offset == 0) return stamp + "Z";
  const int minutes = offset < 0 ? -offset : offset;
  std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return stamp + text;
}

// Links in the feed name pages and files by their bytes. The feed is in UTF-8, so bytes from 128
// up are written as %XX, as on a page in UTF-8.
escape::CharRules FeedLinkRules(const config::Settings& settings) {
  return escape::CharRules{settings.CharMap.data(), settings.CHARALLOWHIBIT != 0, true};
}

// The address from which the file is downloaded, as FILELINK writes it on the pages.
std::string DownloadAddress(const GeneratorRun& run, const std::string& base,
                            const NewFile& file) {
  char prefix[tmpl::kFileLinkPrefixSize];
  char name[kFileLinkLimit];
  std::string link =
      tmpl::BuildFileLinkPrefix(run.settings, run.areas.entries[file.areaNumber], prefix);
  link += escape::EncodeUrl(name, kFileLinkLimit, file.entry.name, FeedLinkRules(run.settings));
  return AbsoluteAddress(base, link);
}

// A tag URI (RFC 4151): the site's host, the file's date and the download path. A file uploaded
// again under the same name on another day is a new entry; nothing else changes an id.
std::string EntryId(const std::string& host, const NewFile& file, const std::string& download) {
  return "tag:" + host + "," + FileDay(file.entry) + ":" + std::string(AddressPath(download));
}

void AppendEntry(const GeneratorRun& run, std::string& out, const std::string& base,
                 const std::string& host, const NewFile& file) {
  const maxbase::AreaEntry& area = run.areas.entries[file.areaNumber];
  const std::string download = DownloadAddress(run, base, file);
  out.append("  <entry>\n");
  AppendElement(out, "    ", "title", std::string(file.entry.name) + " in " + area.name);
  AppendElement(out, "    ", "id", EntryId(host, file, download));
  AppendElement(out, "    ", "updated", FileTimestamp(file.entry));
  out.append("    <link rel=\"alternate\" type=\"text/html\" href=\"");
  AppendXml(out, AbsoluteAddress(base, run.site.ListingPageAddress(area, file.fileNumber,
                                                                   FeedLinkRules(run.settings))));
  out.append("\"/>\n");
  out.append("    <link rel=\"enclosure\" length=\"")
      .append(std::to_string(file.entry.size))
      .append("\" href=\"");
  AppendXml(out, download);
  out.append("\"/>\n");
  if (file.entry.description && !file.entry.description->empty()) {
    AppendElement(out, "    ", "summary", *file.entry.description);
  }
  out.append("  </entry>\n");
}

// The page a reader of the feed opens for the whole of it: the new-files page when there is one,
// else the main index.
std::string FeedPageAddress(const config::Settings& settings, const std::string& base) {
  const char* page = settings.NEWFILESPAGE[0] != '\0' ? settings.NEWFILESPAGE : settings.HTMLFILE;
  return AbsoluteAddress(base, std::string(settings.HTMLLINKPATH) + page + "." +
                                   settings.HTMLEXTENSION);
}

std::string FeedDocument(const GeneratorRun& run, const NewFiles& newFiles) {
  const config::Settings& settings = run.settings;
  const std::string base = settings.FEEDBASEURL;
  const std::string self = AbsoluteAddress(base, settings.FEEDFILE);
  const std::string host = AddressHost(base);
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out.append("<feed xmlns=\"http://www.w3.org/2005/Atom\">\n");
  AppendElement(out, "  ", "title", std::string(settings.HTMLTITLE) + ": new files", true);
  AppendElement(out, "  ", "subtitle",
                "Files of the last " + std::to_string(settings.FEEDDAYS) + " days, newest first");
  AppendElement(out, "  ", "id", self);
  out.append("  <link rel=\"self\" type=\"application/atom+xml\" href=\"");
  AppendXml(out, self);
  out.append("\"/>\n  <link rel=\"alternate\" type=\"text/html\" href=\"");
  AppendXml(out, FeedPageAddress(settings, base));
  out.append("\"/>\n");
  AppendElement(out, "  ", "updated",
                newFiles.files.empty() ? kNoEntriesDate : FileTimestamp(newFiles.files[0].entry));
  out.append("  <author>\n");
  AppendElement(out, "    ", "name", settings.HTMLTITLE, true);
  out.append("  </author>\n");
  out.append("  <generator version=\"").append(kProgramVersion).append("\">");
  out.append(kProgramName).append("</generator>\n");
  for (const NewFile& file : newFiles.files) AppendEntry(run, out, base, host, file);
  out.append("</feed>\n");
  return out;
}

}  // namespace

void WriteNewFilesFeed(GeneratorRun& run, const NewFiles& newFiles) {
  const config::Settings& settings = run.settings;
  PageFile feed(run, std::string(settings.HTMLPATH) + settings.FEEDFILE, 0);
  if (!feed.IsOpen()) return;
  feed.Output().WriteText(FeedDocument(run, newFiles));
  (void)feed.Finish();  // a feed that fails is reported and counted there; nothing else to undo
}

}  // namespace generator
