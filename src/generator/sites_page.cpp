// The local page of sister sites, one item per SITE line of the configuration. It is neither
// counted in PageCount nor shown in the progress lines.
#include "generator/page_file.h"
#include "generator/pages.h"
#include "generator/run_state.h"
#include "shared/template/template.h"

namespace generator {
namespace {

// The sites page links back to the main index; the PageContext keeps pointing at this text after
// the page is done, so it lives as long as the process.
std::string mainIndexAddress;

constexpr std::size_t kPageBuffer = 8192;

}  // namespace

void WriteSitesPage() {
  const config::Settings& settings = Settings();
  mainIndexAddress =
      std::string(settings.HTMLLINKPATH) + settings.HTMLFILE + "." + settings.HTMLEXTENSION;
  tmpl::PageContext& context = tmpl::Page();
  context.returnLinkPath = mainIndexAddress.c_str();
  context.returnLinkTitle = "Main Index";
  context.pageName = "Listora Global Network";
  context.pageDescription = "Site Listing";
  context.siteIndex = 0;
  context.depth = 0;

  PageFile page(PageFilePath(settings.SITESFILE), kPageBuffer);
  if (!page.IsOpen()) return;
  PageOutput& output = page.Output();
  output.WriteLine("%DOCSTART%", 0, 0);
  output.WriteList(settings.templates[config::kSiteHeader], 0, 0);
  for (std::size_t site = 0; site < settings.sites.size(); ++site) {
    context.siteIndex = static_cast<std::uint16_t>(site);
    output.WriteList(settings.templates[config::kSiteItem], 0, 0);
  }
  context.siteIndex = 0;
  output.WriteList(settings.templates[config::kSiteFooter], 0, 0);
  output.WriteLine("%DOCEND%", 0, 0);
  (void)page.Finish();  // a page that fails is reported and counted there; nothing else to undo
}

}  // namespace generator
