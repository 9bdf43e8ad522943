// Template engine: the input is one template line, expanded for one of two areas and files of a
// bound page. Expanding it in the line buffer and from the text gives the same line, which fits
// the buffer. The encoders, fed the same bytes, leave nothing that opens markup or breaks a link.
//
// Input: byte 0 picks the area and file (bit 0) and the encoders' limit (the rest); the other
// bytes, up to the first zero, are the line.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "shared/config/config.h"
#include "shared/escape/escape.h"
#include "shared/template/template.h"
#include "support.h"

namespace {

config::Settings gSettings;
maxbase::AreaTable gAreas;
maxbase::FileTable gFiles;
tmpl::TemplateEngine gEngine({&gSettings, &gAreas, &gFiles});

// Two areas and two files with texts that need escaping, operator variables, and a page in the
// middle of a search.
void BindSources() {
  config::LoadDefaults(gSettings);
  std::strcpy(gSettings.HTMLLINKPATH, "/files/");
  std::strcpy(gSettings.CGISRVRPATH, "/cgi-bin/sorvind");
  gSettings.templateVars = {{"HOST", "bbs <example>"}, {"EMPTY", ""}, {"host", "second"}};
  gSettings.CHARALLOWHIBIT = 1;
  gAreas.entries.resize(2);
  gAreas.entries[0] = {"Utils & Tools", "C:\\FILES\\UTIL\\", "", "Utilities \"<b>\"", 0, 0};
  gAreas.entries[1] = {"Games", "D:\\GAMES", "D:\\GAMES\\FILES.BBS", "", 10, 1};
  gFiles.rows.resize(2);
  std::strcpy(gFiles.rows[0].name, "A&B<C>.ZIP");
  gFiles.rows[0].size = 123456;
  gFiles.rows[0].date = (44 << 9) | (3 << 5) | 10;
  gFiles.rows[0].description = "Tools # for \xe9t\xe9 <script>";
  std::strcpy(gFiles.rows[1].name, "GAME.ARJ");
  tmpl::ClearPageVariables(gEngine);
  tmpl::PageContext& page = gEngine.page;
  page.pageName = "Utils";
  page.searchText = "zip \"dos\" <os2>";
  page.pageNumber = 2;
  page.pageTotal = 3;
  page.moreResults = true;
  page.queryKind = tmpl::kKeywordQuery;
  page.now = {2024, 3, 10, 7, 5, 9};
}

bool IsEntity(const char* at) {
  if (*at != '&') return false;
  const char* p = at + 1;
  while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '#') ++p;
  return p > at + 1 && *p == ';';
}

void CheckEncoders(const std::string& text, std::uint16_t limit) {
  std::string html(limit + 3u, '\0');
  const escape::CharRules rules{gSettings.CharMap.data(), gSettings.CHARALLOWHIBIT != 0};
  std::string_view encoded = escape::EncodeHtml(html.data(), limit, text, rules);
  FUZZ_CHECK(encoded.size() <= limit + 2u && encoded.find_first_of("<>\"") == std::string::npos);
  for (std::size_t i = encoded.find('&'); i != std::string::npos; i = encoded.find('&', i + 1)) {
    FUZZ_CHECK(IsEntity(encoded.data() + i));
  }
  std::string url(limit, '\0');
  std::string_view link = escape::EncodeUrl(url.data(), limit, text);
  FUZZ_CHECK(link.size() < limit && link.find_first_of(" \"#<>") == std::string::npos);
  for (std::size_t i = link.find('%'); i != std::string::npos; i = link.find('%', i + 1)) {
    FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(link[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(link[i + 2])));
  }
  char attribute[256];
  escape::EncodeAttributeText(attribute, sizeof attribute, text.c_str());
  FUZZ_CHECK(std::strpbrk(attribute, "<>\"") == nullptr);
  char query[256];
  escape::EncodeQueryText(query, sizeof query, text.c_str());
  for (const char* p = query; *p != '\0'; ++p) {
    FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(*p)) || *p == '%');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (BindSources(), true);
  (void)ready;
  if (size < 1) return 0;
  std::uint16_t row = data[0] & 1;
  // Encoders need a limit of at least 25 bytes.
  auto limit = static_cast<std::uint16_t>(25 + (data[0] >> 1) * 8);
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  line.resize(std::min<std::size_t>(std::strlen(line.c_str()), tmpl::kLineBufferSize - 1));

  std::string fromText(tmpl::ExpandTemplateLine(gEngine, line, row, row));
  FUZZ_CHECK(fromText.size() < static_cast<std::size_t>(tmpl::kLineBufferSize));
  std::memcpy(gEngine.lineBuffer, line.c_str(), line.size() + 1);
  std::string inPlace(tmpl::ExpandTemplateLine(
      gEngine, std::string_view(gEngine.lineBuffer, line.size()), row, row));
  FUZZ_CHECK(inPlace == fromText);
  const tmpl::PreparedLine prepared(gEngine, line);
  FUZZ_CHECK(tmpl::ExpandPrepared(gEngine, prepared, row, row) == fromText);
  CheckEncoders(line, limit);
  return 0;
}
