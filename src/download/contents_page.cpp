#include "download/contents_page.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "shared/config/config.h"
#include "shared/console/calendar.h"
#include "shared/console/console.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/link.h"
#include "shared/template/sources.h"

namespace download {
namespace {

constexpr std::string_view kContentsQuery = "contents";
// Rows of a listing page, as the generator writes them: the page that shows a file.
constexpr unsigned kFilesPerListingPage = 200;
// The search form offers the same start date as on the generator's pages: 30 days back.
constexpr int kFormDateDaysBack = 30;

// The page while the configuration has none of the three contents lists: plain markup, the
// facts of the file, the reading's note, the description and one table row per member.
const std::vector<std::string> kBuiltinHeader = {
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
const std::vector<std::string> kBuiltinItem = {
    "<TR><TD>%MEMBERNAME%%IFMEMBERENCRYPTED% (encrypted)%ENDIF%</TD>"
    "<TD ALIGN=RIGHT>%MEMBERSIZE%</TD><TD>%MEMBERDATE% %MEMBERTIME%</TD></TR>",
};
const std::vector<std::string> kBuiltinFooter = {
    "%IFCONTENTSLIST%</TABLE>",
    "%IFCONTENTSMORE%<P>%CONTENTSMORE% more members are not listed.</P>",
    "</BODY>",
    "</HTML>",
};

bool WriteText(platform::File& out, std::string_view text) {
  return out.Write(text.data(), text.size()) == static_cast<long>(text.size());
}

// The three lists of the page: the operator's as soon as one of them is given.
struct ContentsTemplates {
  const std::vector<std::string>* header;
  const std::vector<std::string>* item;
  const std::vector<std::string>* footer;
};

ContentsTemplates TemplatesOf(const config::Settings& settings) {
  const auto& lists = settings.templates;
  if (lists[config::kContentsHeader].empty() && lists[config::kContentsItem].empty() &&
      lists[config::kContentsFooter].empty()) {
    return {&kBuiltinHeader, &kBuiltinItem, &kBuiltinFooter};
  }
  return {&lists[config::kContentsHeader], &lists[config::kContentsItem],
          &lists[config::kContentsFooter]};
}

// The page's lines, each expanded with room for the whole description, appended to the page.
class ContentsOutput {
 public:
  ContentsOutput(std::string& page, std::uint16_t areaIndex, std::size_t descriptionBytes)
      : page_(page),
        areaIndex_(areaIndex),
        lineSize_(tmpl::kLineBufferSize + descriptionBytes * escape::kMaxEntityLength),
        line_(new char[lineSize_]) {}

  void WriteLine(const std::string& templateLine) {
    page_ += tmpl::ExpandTemplateTextInto(templateLine, areaIndex_, 0, line_.get(), lineSize_);
  }
  void WriteList(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) WriteLine(line);
  }

 private:
  std::string& page_;
  std::uint16_t areaIndex_;
  std::size_t lineSize_;
  std::unique_ptr<char[]> line_;
};

void SetFormDate(tmpl::PageContext& page) {
  const console::DayNumber today =
      console::DateToDayNumber(page.now.year, page.now.month, page.now.day);
  const console::CalendarDate back = console::DayNumberToDate(today - kFormDateDaysBack);
  std::snprintf(page.FormDate, sizeof page.FormDate, "%04u-%02u-%02u", back.year % 10000,
                back.month % 100, back.day % 100);
  page.DateChoice = tmpl::kLastMonth;
}

// The texts the PageContext points at while the page is written.
struct PageTexts {
  std::string returnLinkPath;
  std::string returnLinkTitle;
  std::string pageName;
};

// The file's page of the area's listing leads back; its title is the area's name, escaped here
// since RETURNLINKTITLE inserts its text as it stands.
void FillPageContext(const config::Settings& settings, const maxbase::AreaEntry& area,
                     const ListedFile& listed, PageTexts& texts) {
  tmpl::ClearPageVariables();
  tmpl::PageContext& page = tmpl::Page();
  const escape::CharRules rules = tmpl::BoundCharRules();
  texts.returnLinkPath = tmpl::ListingPageAddress(settings, area.name,
                                                  listed.fileNumber / kFilesPerListingPage, rules);
  char title[255 + 3];
  texts.returnLinkTitle = escape::EncodeHtml(title, 255, area.name, rules);
  texts.pageName = listed.name;
  page.returnLinkPath = texts.returnLinkPath.c_str();
  page.returnLinkTitle = texts.returnLinkTitle.c_str();
  page.pageName = texts.pageName.c_str();
  page.pageDescription = area.description.c_str();
  tmpl::BuildFileLinkPrefix(settings, area.downloadPath, page.fileLinkPrefix);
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
  }
  return "";
}

// The error log learns what the page says in its note, with libarchive's own words.
void ReportTrouble(const ListedFile& listed, const archives::Contents& contents) {
  if (contents.ending == archives::Ending::kComplete &&
      contents.description != archives::Description::kDamaged) {
    return;
  }
  console::Diagnose("contents of " + listed.localPath + ": " + Trouble(contents) +
                    (contents.diagnostic.empty() ? "" : " (" + contents.diagnostic + ")"));
}

std::string ResponseHeader(const config::Settings& settings) {
  return std::string("Content-Type: text/html") +
         (config::UsesUtf8(settings) ? "; charset=utf-8" : "") +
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

void AppendContentsPage(const config::Settings& settings, const maxbase::AreaTable& areas,
                        const ListedFile& listed, const maxbase::FileEntry& row,
                        const archives::Contents& contents, std::string& page) {
  maxbase::FileTable files;
  files.rows = {row};
  tmpl::BindTemplateSources(tmpl::TemplateSources{&settings, &areas, &files, &contents});
  PageTexts texts;
  FillPageContext(settings, areas.entries[listed.areaIndex], listed, texts);
  const ContentsTemplates templates = TemplatesOf(settings);
  ContentsOutput output(page, static_cast<std::uint16_t>(listed.areaIndex),
                        contents.descriptionText.size());
  output.WriteLine("%DOCSTART%");
  output.WriteList(*templates.header);
  for (std::uint32_t member = 0; member < contents.members.size(); ++member) {
    tmpl::Page().memberIndex = member;
    output.WriteList(*templates.item);
  }
  output.WriteList(*templates.footer);
  output.WriteLine("%DOCEND%");
  tmpl::BindTemplateSources(tmpl::TemplateSources{});
}

bool WriteContentsPage(const config::Settings& settings, const maxbase::AreaTable& areas,
                       const ListedFile& listed, platform::File& file,
                       const platform::FileFacts& facts, bool withBody, platform::File& out) {
  std::string answer = ResponseHeader(settings);
  if (!withBody) return WriteText(out, answer);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(settings.CONTENTSSECONDS);
  const maxbase::AreaEntry& area = areas.entries[listed.areaIndex];
  // The listed row again, now with its description; should the base have changed since, its
  // name and the file's size stand for it.
  maxbase::FileEntry row;
  if (!maxbase::ReadFileRecord(settings.MAXPATH, area.listPath, area.downloadPath,
                               listed.fileNumber, settings.MAXAREAFILES, row)) {
    row = maxbase::FileEntry{};
    std::snprintf(row.name, sizeof row.name, "%s", listed.name.c_str());
    row.size = static_cast<std::uint32_t>(facts.size);
  }
  const archives::Contents contents =
      archives::ReadContents(archives::Source::OfFile(file, facts.size), deadline);
  ReportTrouble(listed, contents);
  AppendContentsPage(settings, areas, listed, row, contents, answer);
  return WriteText(out, answer);
}

}  // namespace download
