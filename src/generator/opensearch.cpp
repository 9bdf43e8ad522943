// The OpenSearch 1.1 description: what a browser needs to add the site as a search engine, that
// is a name and the address of the search program's keyword search with a place for the words,
// and with SEARCHSUGGEST the address of its keyword suggestions.
#include <string>
#include <string_view>

#include "generator/new_files.h"
#include "generator/page_file.h"
#include "generator/site_address.h"
#include "shared/escape/escape.h"
#include "shared/escape/xml.h"
#include "shared/template/link.h"

namespace generator {
namespace {

// The most characters a browser is promised in a short name.
constexpr std::size_t kShortNameLength = 16;

// The title cut to a short name: at the last space that keeps it within the length, or at the
// length when there is no such space. A title in UTF-8 is counted, and cut, in whole characters.
std::string_view ShortName(std::string_view title) {
  const bool utf8 = escape::IsUtf8(title);
  std::size_t characters = 0;
  std::size_t end = 0;  // where the character after the first kShortNameLength starts
  for (; end < title.size(); ++end) {
    const bool starts = !utf8 || (static_cast<unsigned char>(title[end]) & 0xC0) != 0x80;
    if (starts && characters++ == kShortNameLength) break;
  }
  if (end == title.size()) return title;
  const std::size_t space = title.substr(0, end + 1).rfind(' ');
  return title.substr(0, space == std::string_view::npos || space == 0 ? end : space);
}

std::string OpenSearchDocument(const config::Settings& settings) {
  const std::string base = settings.FEEDBASEURL;
  const std::string title = settings.HTMLTITLE;
  // The template's braces are the description's own syntax, not part of an address, so they are
  // added after the address is made absolute (which would escape them).
  const std::string search =
      AbsoluteAddress(base, tmpl::SearchProgramAddress(settings)) + "?Action=Search&SearchStr=";
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out.append("<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">\n");
  out.append("  <ShortName>");
  escape::AppendXmlSettingText(out, ShortName(title));
  out.append("</ShortName>\n  <Description>");
  escape::AppendXmlSettingText(out, "Search the files of " + title);
  out.append("</Description>\n");
  out.append("  <InputEncoding>UTF-8</InputEncoding>\n");
  out.append("  <Url type=\"text/html\" method=\"get\" template=\"");
  escape::AppendXmlText(out, search + "{searchTerms}&MultiPage=0");
  out.append("\"/>\n");
  if (settings.SEARCHSUGGEST != 0) {
    // Browsers that know the suggestions format suggest keywords in their address bar.
    out.append("  <Url type=\"application/x-suggestions+json\" method=\"get\" template=\"");
    escape::AppendXmlText(out, AbsoluteAddress(base, tmpl::SearchProgramAddress(settings)) +
                                   "?Action=Suggest&SearchStr={searchTerms}");
    out.append("\"/>\n");
  }
  out.append("  <Url type=\"application/opensearchdescription+xml\" rel=\"self\" template=\"");
  escape::AppendXmlText(out, AbsoluteAddress(base, config::kOpenSearchFile));
  out.append("\"/>\n");
  out.append("</OpenSearchDescription>\n");
  return out;
}

}  // namespace

void WriteOpenSearchDescription(GeneratorRun& run) {
  const config::Settings& settings = run.settings;
  PageFile description(run, std::string(settings.HTMLPATH) + config::kOpenSearchFile, 0);
  if (!description.IsOpen()) return;
  description.Output().WriteText(OpenSearchDocument(settings));
  (void)description.Finish();  // a file that fails is reported and counted there
}

}  // namespace generator
