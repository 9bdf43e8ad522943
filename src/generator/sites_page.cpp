// The local page of sister sites, one item per SITE line of the configuration. It is neither
// counted in PageCount nor shown in the progress lines.
#include "generator/page_file.h"
#include "generator/pages.h"
#include "shared/template/link.h"
#include "shared/template/page_output.h"

namespace generator {
namespace {

constexpr std::size_t kPageBuffer = 8192;

}  // namespace

void WriteSitesPage(GeneratorRun& run) {
  const config::Settings& settings = run.settings;
  tmpl::PageContext& context = run.engine.page;
  context.returnLinkPath = tmpl::MainIndexAddress(settings);
  context.returnLinkTitle = "Main Index";
  context.pageName = "Listora Global Network";
  context.pageDescription = "Site Listing";
  context.siteIndex = 0;
  context.depth = 0;

  PageFile page(run, PageFilePath(settings, settings.SITESFILE), kPageBuffer);
  if (!page.IsOpen()) return;
  tmpl::PageOutput& output = page.Output();
  tmpl::WritePageStart(output, config::kSiteHeader);
  for (std::size_t site = 0; site < settings.sites.size(); ++site) {
    context.siteIndex = static_cast<std::uint16_t>(site);
    tmpl::WritePageItem(output, config::kSiteHeader, 0, 0);
  }
  context.siteIndex = 0;
  tmpl::WritePageEnd(output, config::kSiteHeader);
  (void)page.Finish();  // a page that fails is reported and counted there; nothing else to undo
}

}  // namespace generator
