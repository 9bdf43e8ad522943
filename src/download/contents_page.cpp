#include "download/contents_page.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "download/contents_readers.h"
#include "shared/cgi/cgi.h"
#include "shared/config/config.h"
#include "shared/console/calendar.h"
#include "shared/console/console.h"
#include "shared/escape/escape.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/link.h"
#include "shared/template/page_output.h"
#include "shared/template/template.h"

namespace download {
namespace {

constexpr std::string_view kContentsQuery = "contents";

// The page while the configuration has none of the three contents lists: plain markup, the
// facts of the file, the reading's note, the description and one table row per member.
constexpr const char* kBuiltinHeader[] = {
    "<HTML>",
    "<HEAD>",
    "<TITLE>%PAGETITLEMAST% - %PAGENAME%</TITLE>",
    "</HEAD>",
    "<BODY>",
    "<P><A HREF=\"%RETURNLINKPATH%\">%RETURNLINKTITLE%</A></P>",
    "<H1>%PAGENAME%</H1>",
    "<P>%FILEDESC%</P>",
    "<P>%FILESIZE% bytes, %FILEDATE% &middot; <A HREF=\"%FILELINK%\">Download</A></P>",
    "%IFCONTENTSNOTE%<P><STRONG>%CONTENTSNOTE%</STRONG></P>",
    "%IFCONTENTSDIZ%<H2>%CONTENTSDIZNAME%</H2>",
    "%IFCONTENTSDIZ%<PRE>%CONTENTSDIZ%</PRE>",
    "%IFCONTENTSLIST%<TABLE BORDER=1 CELLPADDING=4>",
    "%IFCONTENTSLIST%<TR><TH>Name</TH><TH>Size</TH><TH>Date</TH></TR>",
};
constexpr const char* kBuiltinItem[] = {
    "<TR><TD>%MEMBERNAME%%IFMEMBERENCRYPTED% (encrypted)%ENDIF%</TD>"
    "<TD ALIGN=RIGHT>%MEMBERSIZE%</TD><TD>%MEMBERDATE% %MEMBERTIME%</TD></TR>",
};
constexpr const char* kBuiltinFooter[] = {
    "%IFCONTENTSLIST%</TABLE>",
    "%IFCONTENTSMORE%<P>%CONTENTSMORE% more members are not listed.</P>",
    "</BODY>",
    "</HTML>",
};

// The three lists of the page: the operator's as soon as one of them is given, else the built-in
// ones, made for the page.
struct ContentsTemplates {
  std::vector<std::string> header;
  std::vector<std::string> item;
  std::vector<std::string> footer;
};

ContentsTemplates TemplatesOf(const config::Settings& settings) {
  const auto& lists = settings.templates;
  if (lists[config::kContentsHeader].empty() && lists[config::kContentsItem].empty() &&
      lists[config::kContentsFooter].empty()) {
    return {{std::begin(kBuiltinHeader), std::end(kBuiltinHeader)},
            {std::begin(kBuiltinItem), std::end(kBuiltinItem)},
            {std::begin(kBuiltinFooter), std::end(kBuiltinFooter)}};
  }
  return {lists[config::kContentsHeader], lists[config::kContentsItem],
          lists[config::kContentsFooter]};
}

// Room for one line of the page: a line buffer's worth and the whole description, every byte of
// it in its longest HTML form.
std::size_t ContentsLineRoom(const archives::Contents& contents) {
  return tmpl::kLineBufferSize + contents.descriptionText.size() * escape::kMaxEntityLength;
}

// Lines are handed on some 16 KB at a time, beside the room that the next line may need.
constexpr std::size_t kPageBufferSize = 16 * 1024;

// The search form offers the same start date as on the generator's pages.
void SetFormDate(tmpl::PageContext& page) {
  std::snprintf(page.FormDate, sizeof page.FormDate, "%s", site::FormDate(page.now).c_str());
  page.DateChoice = tmpl::kLastMonth;
}

// The file's page of the area's listing leads back; its title is the area's name, escaped here
// since RETURNLINKTITLE inserts its text as it stands.
void FillPageContext(tmpl::TemplateEngine& engine, const site::Site& site,
                     const maxbase::AreaEntry& area, const ListedFile& listed) {
  const config::Settings& settings = site.settings;
  tmpl::ClearPageVariables(engine);
  tmpl::PageContext& page = engine.page;
  const escape::CharRules rules = tmpl::PageCharRules(settings);
  page.returnLinkPath = site.ListingPageAddress(area, listed.fileNumber, rules);
  char title[255 + 3];
  page.returnLinkTitle = escape::EncodeHtml(title, 255, area.name, rules);
  page.pageName = listed.name;
  page.pageDescription = area.description;
  tmpl::BuildFileLinkPrefix(settings, area, page.fileLinkPrefix);
  page.pageFileCount = 1;
  page.pageNumber = 1;
  page.pageTotal = 1;
  SetFormDate(page);
}

// What the page's note says, for the error log.
std::string Trouble(const archives::Contents& contents) {
  const std::string read = std::to_string(contents.memberCount) + " members";
  switch (contents.ending) {
    case archives::Ending::kComplete: return "its description could not be read to its end";
    case archives::Ending::kNotAnArchive: return "not an archive";
    case archives::Ending::kDamaged: return "damaged after " + read;
    case archives::Ending::kEncryptedList: return "its list of members is encrypted";
    case archives::Ending::kTimeUp: return "the time was up after " + read;
    case archives::Ending::kOutOfMemory: return "more memory was needed after " + read;
    case archives::Ending::kBusy: return "not read: every place for a reading was taken";
  }
  return "";
}

// The error log learns what the page says in its note, with libarchive's own words, and what the
// archive claimed that was not believed: an upload built to cost its readers something.
void ReportTrouble(const ListedFile& listed, const archives::Contents& contents,
                   const platform::ByteSink& errors) {
  const bool troubled = contents.ending != archives::Ending::kComplete ||
                        contents.description == archives::Description::kDamaged ||
                        contents.description == archives::Description::kOutOfMemory;
  if (!troubled && contents.suspicion.empty()) return;
  std::string line = "contents of " + listed.localPath + ": ";
  if (troubled) {
    line +=
        Trouble(contents) + (contents.diagnostic.empty() ? "" : " (" + contents.diagnostic + ")");
  }
  if (!contents.suspicion.empty()) line += (troubled ? "; " : "") + contents.suspicion;
  console::Diagnose(errors, line);
}

// A page of contents that were not read since other archives were being read is answered 503,
// to be asked for again after the longest a reading takes: a browser shows it as any page, and
// nothing takes it for the contents.
std::string ResponseHeader(const config::Settings& settings, bool busy) {
  return std::string(busy ? "Status: 503 Service Unavailable\r\nRetry-After: " +
                                std::to_string(settings.CONTENTSSECONDS) + "\r\n"
                          : "") +
         "Content-Type: " + cgi::HtmlContentType(config::UsesUtf8(settings)) +
         "\r\nX-Content-Type-Options: nosniff\r\n\r\n";
}

}  // namespace

bool AsksForContents(const config::Settings& settings, std::string_view requestUri) {
  if (settings.CONTENTSENABLE == 0) return false;
  const std::size_t question = requestUri.find('?');
  if (question == std::string_view::npos) return false;
  const std::string_view query = requestUri.substr(question + 1);
  return query.substr(0, query.find('#')) == kContentsQuery;
}

void WriteContentsPageBody(const site::Site& site, const ListedFile& listed,
                           const maxbase::FileEntry& row, const archives::Contents& contents,
                           const platform::ByteSink& out) {
  const config::Settings& settings = site.settings;
  const maxbase::AreaTable& areas = site.areas;
  maxbase::FileTable files;
  files.rows = {row};
  auto engine = std::make_unique<tmpl::TemplateEngine>(
      tmpl::TemplateSources{&settings, &areas, &files, &contents});
  FillPageContext(*engine, site, areas.entries[listed.areaIndex], listed);
  const ContentsTemplates templates = TemplatesOf(settings);
  const auto areaIndex = static_cast<std::uint16_t>(listed.areaIndex);
  const std::size_t lineRoom = ContentsLineRoom(contents);
  tmpl::PageOutput output(*engine, out, lineRoom + kPageBufferSize, lineRoom);
  tmpl::WritePageStart(output, templates.header, areaIndex);
  for (std::uint32_t member = 0; member < contents.members.size(); ++member) {
    engine->page.memberIndex = member;
    output.WriteTemplateList(templates.item, areaIndex, 0);
  }
  tmpl::WritePageEnd(output, templates.footer, areaIndex);
}

int WriteContentsPage(platform::FolderNames& names, const site::Site& site, ContentsCache& cache,
                      const ListedFile& listed, platform::ServedFile& served, bool withBody,
                      const platform::ByteSink& out, const platform::ByteSink& errors) {
  const config::Settings& settings = site.settings;
  if (!withBody) {
    out(ResponseHeader(settings, false));
    return kStatusOk;
  }
  const maxbase::AreaTable& areas = site.areas;
  const maxbase::AreaEntry& area = areas.entries[listed.areaIndex];
  // The listed row again, now with its description; should the base have changed since, its
  // name and the file's size stand for it.
  maxbase::FileEntry row;
  if (!maxbase::ReadFileRecord(names, settings.MAXPATH, area.listPath, area.downloadPath,
                               listed.fileNumber, settings.MAXAREAFILES, row)) {
    row = maxbase::FileEntry{};
    std::snprintf(row.name, sizeof row.name, "%s", listed.name.c_str());
    row.size = static_cast<std::uint32_t>(served.facts.size);
  }
  const std::shared_ptr<const archives::Contents> contents =
      ContentsOf(names, settings, cache, served);
  const bool busy = contents->ending == archives::Ending::kBusy;
  ReportTrouble(listed, *contents, errors);
  out(ResponseHeader(settings, busy));
  WriteContentsPageBody(site, listed, row, *contents, out);
  return busy ? kStatusUnavailable : kStatusOk;
}

}  // namespace download
