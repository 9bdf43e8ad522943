// The local page of sister sites, one item per SITE line of the configuration. It is neither
// counted in PageCount nor shown in the progress lines.
#include "generator/page_file.h"
#include "generator/pages.h"
#include "generator/run_state.h"
#include "shared/template/template.h"

namespace generator {
namespace {

constexpr std::size_t kPageBuffer = 8192;

}  // namespace

void WriteSitesPage() {
  const config::Settings& settings = Settings();
  tmpl::PageContext& context = Engine().page;
  context.returnLinkPath =
      std::string(settings.HTMLLINKPATH) + settings.HTMLFILE + "." + settings.HTMLEXTENSION;
  context.returnLinkTitle = "Main Index";
  context.pageName = "Listora Global Network";
  context.pageDescription = "Site Listing";
  context.siteIndex = 0;
  context.depth = 0;

  PageFile page(PageFilePath(settings.SITESFILE), kPageBuffer);
  if (!page.IsOpen()) return;
  tmpl::PageOutput& output = page.Output();
  output.WriteTemplateLine("%DOCSTART%", 0, 0);
  output.WriteTemplateList(settings.templates[config::kSiteHeader], 0, 0);
  for (std::size_t site = 0; site < settings.sites.size(); ++site) {
    context.siteIndex = static_cast<std::uint16_t>(site);
    output.WriteTemplateList(settings.templates[config::kSiteItem], 0, 0);
  }
  context.siteIndex = 0;
  output.WriteTemplateList(settings.templates[config::kSiteFooter], 0, 0);
  output.WriteTemplateLine("%DOCEND%", 0, 0);
  (void)page.Finish();  // a page that fails is reported and counted there; nothing else to undo
}

}  // namespace generator
