// A template engine for tests: Settings with the built-in defaults the engine reads, one area and
// one file row, and a cleared PageContext with a fixed clock. Tests change what they need.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/template/template.h"

namespace tmpl_test {

template <std::size_t N>
void SetField(char (&field)[N], const char* value) {
  std::strncpy(field, value, N - 1);
  field[N - 1] = '\0';
}

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 256; ++i) settings.CharMap[i] = static_cast<std::uint8_t>(i);
    SetField(settings.HTMLEXTENSION, "Html");
    SetField(settings.HTMLTITLE, "BBS File Listing");
    SetField(settings.RETURNLINKPATH, "Index.Html");
    settings.SITESENABLE = 1;
    areas.entries.resize(1);
    areas.entries[0].name = "Utils";
    areas.entries[0].description = "Utilities";
    files.rows.resize(1);
    std::strcpy(files.rows[0].name, "ABC.ZIP");
    tmpl::ClearPageVariables(engine);
    Page().now = {2024, 3, 10, 7, 5, 9};
  }

  tmpl::PageContext& Page() { return engine.page; }

  // The expansion of one template line, as bytes.
  std::string Expand(const std::string& line, std::uint16_t area = 0, std::uint16_t file = 0) {
    return std::string(tmpl::ExpandTemplateLine(engine, line, area, file));
  }

  config::Settings settings{};
  maxbase::AreaTable areas;
  maxbase::FileTable files;
  tmpl::TemplateEngine engine{{&settings, &areas, &files}};
};

}  // namespace tmpl_test
