// The expansions that link pages together: the page links of a listing, the link to the next
// result page, and the search form. Their markup is fixed; only addresses and the user's search
// values vary, and those pass through the encoders.
#include <cstring>
#include <string>
#include <string_view>

#include "shared/template/catalogue.h"
#include "shared/template/link.h"
#include "shared/escape/escape.h"
#include "shared/template/sources.h"

namespace tmpl {
namespace {

// A listing of more pages than this (only an area above 2000 files can have one, under
// MAXAREAFILES) links its first and last page and the pages around the current one: every link
// would not fit the line, and the cut would drop [Next] with the pages beyond.
constexpr unsigned kAllPagesLinked = 15;
constexpr unsigned kPagesAround = 5;
// The search text is at most 127 characters, each written in at most kMaxEchoForm.
constexpr std::size_t kEncodedSearchSize = escape::kMaxEchoForm * 128;

// FormDate, NUL-terminated even when its field is full.
struct FormDateText {
  char text[sizeof(PageContext::FormDate) + 1];
  explicit FormDateText(const PageContext& page) {
    std::size_t length = strnlen(page.FormDate, sizeof page.FormDate);
    std::memcpy(text, page.FormDate, length);
    text[length] = '\0';
  }
};

void AppendSearchProgramAddress(const config::Settings& settings, LineWriter& out) {
  out.Append(SearchProgramAddress(settings));
}

// One line of a listing's page links: `label` linking to page k (1-based) of the area. The name
// is escaped, so that "Open #1" leads to its pages rather than to a fragment of "Open ".
void AppendPageLink(const ExpansionRow& row, unsigned k, std::string_view label, LineWriter& out) {
  out.Append("      <A HREF=\"");
  out.Append(ListingPageAddress(row.settings, row.area.name, k - 1, row.rules));
  out.Append("\">");
  out.Append(label);
  out.Append("</A>");
}

void AppendFindCells(const ExpansionRow& row, LineWriter& out) {
  auto checked = [&row](std::uint16_t choice) {
    return row.page.DateChoice == choice ? " Checked" : "";
  };
  char date[sizeof(PageContext::FormDate) * escape::kMaxEchoForm + 1];
  out.Append("      <TD COLSPAN=2 VALIGN=TOP ALIGN=CENTER>\r\n");
  out.AppendFormat(
      "        <INPUT TYPE=\"radio\" NAME=\"DateButton\" VALUE=\"Week\"%s><FONT SIZE=-1> Last "
      "Week</FONT>\r\n",
      checked(kLastWeek));
  out.AppendFormat(
      "        <INPUT TYPE=\"radio\" NAME=\"DateButton\" VALUE=\"Month\"%s><FONT SIZE=-1> Last "
      "Month</FONT>\r\n",
      checked(kLastMonth));
  out.AppendFormat(
      "        <INPUT TYPE=\"radio\" NAME=\"DateButton\" VALUE=\"DateStr\"%s><FONT SIZE=-1> Date "
      "Entry</FONT>\r\n",
      checked(kDateEntry));
  out.Append("        <BR><BR>\r\n");
  out.AppendFormat(
      "        From date : <INPUT TYPE=\"text\" NAME=\"%s\" SIZE=11 MAXLENGTH=11 VALUE=\"%s\">\r\n",
      "DateStr", escape::EncodeAttributeText(date, sizeof date, FormDateText(row.page).text));
  out.Append("        <BR>\r\n");
  out.Append("        <FONT SIZE=-1><I>(Date format YYYY-MM-DD)</I></FONT>\r\n");
  out.Append("      </TD>\r\n");
}

void AppendSearchCells(const ExpansionRow& row, LineWriter& out) {
  char search[kEncodedSearchSize];
  const char* text = row.page.searchText.c_str();
  out.Append("      <TD COLSPAN=2 VALIGN=MIDDLE ALIGN=CENTER>\r\n");
  out.Append(
      "        Keyword(s) : <INPUT TYPE=\"text\" NAME=\"SearchStr\" SIZE=25 MAXLENGTH=50 VALUE=\"");
  out.Append(escape::EncodeAttributeText(search, sizeof search, text));
  out.Append("\">\r\n");
  out.Append("        <BR>\r\n");
  out.Append(
      "        <FONT SIZE=-1><I>Keyword search with * + - &quot; &amp; controls</I></FONT>\r\n");
  out.Append("      </TD>\r\n");
}

bool LinksPage(unsigned k, unsigned current, unsigned total) {
  if (total <= kAllPagesLinked || k == 1 || k == total) return true;
  return k + kPagesAround >= current && k <= current + kPagesAround;
}

// The date button a template's own form shows as chosen.
std::uint16_t ChosenDateButton(const PageContext& page) {
  if (page.queryKind != kDateQuery) return kLastMonth;
  return page.DateChoice;
}

void AppendCheckedIf(bool chosen, LineWriter& out) {
  if (chosen) out.Append(" CHECKED");
}

}  // namespace

void AppendFileMultiPageLink(const ExpansionRow& row, LineWriter& out) {
  unsigned current = row.page.pageNumber;
  unsigned total = row.page.pageTotal;
  // Page 0 is no page: it has no page before it.
  if (current >= 2) {
    AppendPageLink(row, current - 1, "[Prev]", out);
    out.Append("\r\n");
  }
  out.Append("      p.\r\n");
  for (unsigned k = 1; k <= total && !out.Cut(); ++k) {
    if (!LinksPage(k, current, total)) {
      if (LinksPage(k - 1, current, total)) out.Append("      ...\r\n");
      continue;
    }
    char label[kUnsignedDigits];
    const auto labelLength = static_cast<std::size_t>(FormatUnsigned(label, k) - label);
    AppendPageLink(row, k, std::string_view(label, labelLength), out);
    out.Append("\r\n");
  }
  // The template line's own CR LF ends the last link.
  if (current == total) {
    out.TakeBackLineEnd();
  } else {
    AppendPageLink(row, current + 1, "[Next]", out);
  }
}

void AppendFindMultiPageLink(const ExpansionRow& row, LineWriter& out) {
  char value[kEncodedSearchSize];
  AppendSearchProgramAddress(row.settings, out);
  if (row.page.queryKind == kDateQuery) {
    out.Append("?Action=Find&DateStr=");
    out.Append(escape::EncodeQueryText(value, sizeof value, FormDateText(row.page).text));
  } else {
    out.Append("?Action=Search&SearchStr=");
    out.Append(escape::EncodeQueryText(value, sizeof value, row.page.searchText.c_str()));
  }
  out.AppendFormat("&MultiPage=%u", row.page.pageNumber);
}

namespace {

std::string FindPageLink(const ExpansionRow& row, unsigned k, std::string_view label,
                         std::string_view rel = "") {
  std::string link = "<A HREF=\"";
  char escaped[kEncodedSearchSize * 2];
  link += escape::EncodeAttributeText(escaped, sizeof escaped,
                                      ResultPageAddress(row.settings, row.page, k).c_str());
  link += '"';
  if (!rel.empty()) link += std::string(" REL=\"") + std::string(rel) + '"';
  link += '>';
  link += label;
  link += "</A>";
  return link;
}

std::string PageLabel(unsigned k) {
  char digits[kUnsignedDigits];
  return std::string(digits, FormatUnsigned(digits, k));
}

// The numbered part: the first page, the pages beside the current one and the last one where it
// is known, a gap shown wherever pages are left out, and after the next page while the last one is
// not known.
std::string NumberedPageLinks(const ExpansionRow& row, unsigned current, unsigned last) {
  const unsigned highest = last != 0 ? last : current + (row.page.moreResults ? 1 : 0);
  std::string links;
  unsigned shown = 0;  // the last page written
  auto show = [&](unsigned k) {
    if (k < 1 || k > highest || k <= shown) return;
    if (k > shown + 1) links += "<SPAN CLASS=\"gap\">&hellip;</SPAN> ";
    links += k == current ? "<SPAN ARIA-CURRENT=\"page\">" + PageLabel(k) + "</SPAN> "
                          : FindPageLink(row, k, PageLabel(k)) + " ";
    shown = k;
  };
  for (unsigned k : {1u, current - 1, current, current + 1, highest}) show(k);
  if (last == 0) links += "<SPAN CLASS=\"gap\">&hellip;</SPAN> ";
  return links;
}

}  // namespace

bool ShowsFindPageLinks(const PageContext& page) {
  if (page.pageNumber == 0) return false;  // a query that stopped before its walk
  const bool pastTheEnd = page.pageCount != 0 && page.pageNumber > page.pageCount;
  return !pastTheEnd && (page.pageNumber > 1 || page.moreResults);
}

void AppendFindPageLinks(const ExpansionRow& row, LineWriter& out) {
  if (!ShowsFindPageLinks(row.page)) return;
  const unsigned current = row.page.pageNumber;
  const unsigned last = row.page.moreResults ? row.page.pageCount : current;
  const std::string previous =
      current > 1 ? FindPageLink(row, current - 1, "&laquo; Previous", "prev") + " " : "";
  const std::string next =
      row.page.moreResults ? FindPageLink(row, current + 1, "Next &raquo;", "next") : "";
  std::string numbered = NumberedPageLinks(row, current, last);
  // A search text so long that every link would not fit the line keeps Previous and Next.
  constexpr std::size_t kNumberedRoom = kLineBufferSize / 2;
  if (previous.size() + numbered.size() + next.size() > kNumberedRoom) numbered.clear();
  out.Append(previous + numbered + next);
}

void AppendSearchTextValue(const ExpansionRow& row, LineWriter& out) {
  char search[kEncodedSearchSize];
  out.Append(escape::EncodeAttributeText(search, sizeof search, row.page.searchText.c_str()));
}

void AppendSearchDateValue(const ExpansionRow& row, LineWriter& out) {
  char date[sizeof(PageContext::FormDate) * escape::kMaxEchoForm + 1];
  out.Append(escape::EncodeAttributeText(date, sizeof date, FormDateText(row.page).text));
}

void AppendCheckedWeek(const ExpansionRow& row, LineWriter& out) {
  AppendCheckedIf(ChosenDateButton(row.page) == kLastWeek, out);
}

void AppendCheckedMonth(const ExpansionRow& row, LineWriter& out) {
  AppendCheckedIf(ChosenDateButton(row.page) == kLastMonth, out);
}

void AppendCheckedDate(const ExpansionRow& row, LineWriter& out) {
  AppendCheckedIf(ChosenDateButton(row.page) == kDateEntry, out);
}

void AppendTypedDateValue(const ExpansionRow& row, LineWriter& out) {
  if (ChosenDateButton(row.page) == kDateEntry) AppendSearchDateValue(row, out);
}

void AppendSearchForm(const ExpansionRow& row, LineWriter& out) {
  bool search = row.settings.SEARCHENABLE != 0;
  bool find = row.settings.FINDENABLE != 0;
  if (!search && !find) return;
  out.Append("<FORM ACTION=\"");
  AppendSearchProgramAddress(row.settings, out);
  out.Append("\" METHOD=\"GET\">\r\n");
  out.Append("  <TABLE BORDER=0 CELLPADDING=8 CELLSPACING=4 BGCOLOR=#778899>\r\n");
  out.Append("    <TR>\r\n");
  if (search) {
    out.Append("      <TD>SEARCH FOR KEY WORDS</TD>\r\n");
    out.Append(
        "      <TD VALIGN=BOTTOM ALIGN=CENTER><INPUT TYPE=\"submit\" NAME=\"Action\" "
        "VALUE=\"Search\"></TD>\r\n");
  }
  if (find) {
    out.Append("      <TD>FIND NEW FILES</TD>\r\n");
    out.Append(
        "      <TD VALIGN=BOTTOM ALIGN=CENTER><INPUT TYPE=\"submit\" NAME=\"Action\" "
        "VALUE=\"Find\"></TD>\r\n");
  }
  out.Append("    </TR>\r\n");
  out.Append("    <TR>\r\n");
  if (search) AppendSearchCells(row, out);
  if (find) AppendFindCells(row, out);
  out.Append("    </TR>\r\n");
  out.Append("  </TABLE>\r\n");
  out.Append("  <INPUT TYPE=\"hidden\" NAME=\"MultiPage\" VALUE=\"0\">\r\n");
  out.Append("</FORM>");
}

}  // namespace tmpl
