#include "generator/generator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "generator/area_work.h"
#include "generator/command_line.h"
#include "generator/index_builds.h"
#include "generator/new_files.h"
#include "generator/page_names.h"
#include "generator/pages.h"
#include "generator/run_state.h"
#include "generator/search_index.h"
#include "generator/site_address.h"
#include "generator/static_search/bundle.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "shared/config/config.h"
#include "shared/config/locate.h"
#include "shared/console/calendar.h"
#include "shared/console/command_line.h"
#include "shared/console/console.h"
#include "shared/template/template.h"

namespace generator {
namespace {

using console::ConsolePrint;
using console::kStandardOutput;

// MAXAREAFILES is the FileTable's capacity: the key's bounds are the table's.
static_assert(config::kDefaultMaxAreaFiles == maxbase::kFileTableCapacity);
static_assert(config::kLargestMaxAreaFiles == maxbase::kLargestFileTable);

// The message on the console and standard error, with the failed file operation behind it.
[[noreturn]] void Fatal(const char* message, const platform::PathFailure& failure = {}) {
  console::PrintMessage(kStandardOutput, message, failure);
  std::exit(kExitFatal);
}

// Thirty days before today, as the new-file search form shows it.
void PresetSearchDate(tmpl::PageContext& page) {
  const std::string formDate = site::FormDate(platform::CurrentDateTime());
  std::snprintf(page.FormDate, sizeof page.FormDate, "%s", formDate.c_str());
  page.DateChoice = tmpl::kLastMonth;
}

// The first name found counts, whether or not it reads.
config::ConfigName FindConfigName(platform::FolderNames& names, const char* argv0) {
  std::optional<config::ConfigName> found =
      config::LocateConfig(names, argv0, kProgramName, config::kConfigFileName,
                           [](const config::ConfigName&) { return true; });
  found->name = config::CutToConfigName(std::move(found->name));
  return *found;
}

void PrintDebugNames(config::ConfigSource source, const std::string& sourceName,
                     const std::string& configName) {
  static const char* const kSourceLines[] = {
      "DEBUG: Got LISTORA_INI env INI name: %s\r\n",
      "DEBUG: Got Listora.Ptr INI name: %s\r\n",
      "DEBUG: Got LRAINIDEFNAME INI name: %s\r\n",
  };
  ConsolePrint(kStandardOutput, kSourceLines[source], sourceName.c_str());
  ConsolePrint(kStandardOutput, "DEBUG: Using INI name: %s\r\n", configName.c_str());
}

void CheckTemplates(const config::Settings& settings) {
  for (int list = config::kAreaHeader; list <= config::kFileFooter; ++list) {
    if (settings.templates[list].empty()) Fatal("\aERROR: No output templates found!\r\n");
  }
  if (settings.SITESENABLE) {
    for (int list = config::kSiteHeader; list <= config::kSiteFooter; ++list) {
      if (settings.templates[list].empty()) Fatal("\aERROR: No sites template found!\r\n");
    }
  }
}

// The site's own additions need what the configuration may lack: the feed and the OpenSearch
// description give absolute addresses, and the new-files page is made of the result templates.
void CheckOwnAdditions(const config::Settings& settings) {
  const bool needsBase = settings.FEEDENABLE || (settings.OPENSEARCH && settings.SEARCHENABLE);
  if (needsBase && !IsAbsoluteAddress(settings.FEEDBASEURL)) {
    Fatal(
        "\aERROR: FEEDBASEURL must be the absolute address of the pages (https://host/path/)"
        " for FEEDENABLE and OPENSEARCH!\r\n");
  }
  if (settings.NEWFILESPAGE[0] != '\0') {
    for (int list = config::kFindHeader; list <= config::kFindFooter; ++list) {
      if (settings.templates[list].empty()) Fatal("\aERROR: No new files page template found!\r\n");
    }
  }
}

void ReportOutputScheme(const config::Settings& settings) {
  for (const config::TemplateVar& var : settings.templateVars) {
    if (platform::EqualsNoCase(var.name, "VARSCHEMENM")) {
      ConsolePrint(kStandardOutput, "Output scheme: %s\r\n", var.value.c_str());
      return;
    }
  }
}

// GENERATORTHREADS, or one thread for each core the run may use, up to eight.
unsigned PageThreads(const config::Settings& settings) {
  if (settings.GENERATORTHREADS != 0) return settings.GENERATORTHREADS;
  return std::min<unsigned>(platform::UsableCores(), config::kDefaultMostGeneratorThreads);
}

// The index page walk over the area table, from the main index page down, with the areas read and
// their listings written ahead of it (area_work.h).
void WalkAreaTable(GeneratorRun& run, const PageNames& pages, IndexBuilds& builds,
                   unsigned threads) {
  const config::Settings& settings = run.settings;
  AreaWork work(run, threads, pages, builds);
  run.work = &work;
  run.state.AreaCursor = 0;
  run.state.SkipCount = 0;
  const std::string mainFile = MainIndexFile(settings);
  WriteAreaIndexPage(run, mainFile.c_str(), "Main Index", settings.HTMLHEADING,
                     settings.RETURNLINKTITLE, settings.RETURNLINKPATH);
  work.Finish();
  run.work = nullptr;
  // What follows the walk reads the run's own FileTable again.
  run.engine.sources.files = &run.files;
  run.areaAtHand.reset();
}

// Every page and then the search indexes, which take the areas from the walk where they can.
BuiltIndexes GeneratePagesAndIndexes(GeneratorRun& run) {
  const config::Settings& settings = run.settings;
  RunState& state = run.state;
  if (settings.SITESENABLE && settings.SITESLOCALSUPPORT) WriteSitesPage(run);
  const unsigned threads = PageThreads(settings);
  const PageNames pages(settings, run.areas);
  IndexBuilds builds(run, pages, threads > 1);
  WalkAreaTable(run, pages, builds, threads);
  if (!state.QuietMode) ConsolePrint(kStandardOutput, "     %-60s\r", "");
  ConsolePrint(kStandardOutput, "%04lu HTML files %sgenerated\r\n",
               static_cast<unsigned long>(state.PageCount),
               state.CompareDates ? "checked or " : "");
  return builds.Finish();
}

// The static search is made from this run's indexes only: after an index that was not built
// it would answer from the old index with the new file bases, so the previous version stays.
void WriteStaticSearch(GeneratorRun& run, const BuiltIndexes& built) {
  const config::Settings& settings = run.settings;
  if (!settings.STATICSEARCH || (!settings.SEARCHENABLE && !settings.FINDENABLE)) return;
  if (!built.allInPlace) {
    console::Diagnose(
        "static search not written, since an index was not built; the previous version stays "
        "in use");
    ++run.state.WriteFailures;
    return;
  }
  if (static_search::WriteStaticSearch(run) != 0) ++run.state.WriteFailures;
}

// The new files (from the date index just built, when there is one) as a feed and a page, and the
// description through which browsers search the site.
void PublishOwnAdditions(GeneratorRun& run, const std::string& dateIndexPath) {
  const config::Settings& settings = run.settings;
  if (settings.FEEDENABLE || settings.NEWFILESPAGE[0] != '\0') {
    const NewFiles newFiles = SelectNewFiles(run, dateIndexPath);
    if (settings.FEEDENABLE) WriteNewFilesFeed(run, newFiles);
    if (settings.NEWFILESPAGE[0] != '\0') WriteNewFilesPage(run, newFiles);
  }
  if (settings.OPENSEARCH && settings.SEARCHENABLE) WriteOpenSearchDescription(run);
}

// The run after its banner, until its exit code.
int Generate(GeneratorRun& run, int argc, char** argv) {
  config::Settings& settings = run.settings;
  RunState& state = run.state;
  tmpl::ClearPageVariables(run.engine);
  PresetSearchDate(run.engine.page);
  config::LoadDefaults(settings);

  const config::ConfigName found = FindConfigName(run.names, argc > 0 ? argv[0] : nullptr);
  std::string configName = found.name;
  ParseCommandLine(argc, argv, state, configName);
  if (state.DebugMode) PrintDebugNames(found.source, found.name, configName);

  console::Report configReport;
  const bool configRead = run.site.ReadSettings(run.names, configName, configReport);
  PrintReport(configReport);
  if (!configRead) {
    if (configName.empty() && found.source == config::kFromEnvironment && found.name.empty()) {
      console::Diagnose("LISTORA_INI is set but empty; unset it, or name the configuration file");
    }
    Fatal("\aERROR: Reading INI file(s)!\r\n", configReport.failure);
  }
  CheckTemplates(settings);
  CheckOwnAdditions(settings);
  ReportOutputScheme(settings);
  run.files.capacity = settings.MAXAREAFILES;

  ConsolePrint(kStandardOutput, "Scanning BBS file areas..");
  console::Report areaReport;
  const bool areasRead = run.site.ReadAreas(run.names, areaReport);
  PrintReport(areaReport);
  if (!areasRead) Fatal("\r\n\aERROR: Area data file not found!\r\n", areaReport.failure);
  // The layout goes to standard error (handle 2), so that the console output stays as it was.
  if (state.DebugMode) {
    ConsolePrint(console::kDiagnosticStream, "DEBUG: Area file layout: %s\n",
                 maxbase::DescribeAreaLayout(run.areas.layout));
  }
  ConsolePrint(kStandardOutput, "\r\n");
  ConsolePrint(kStandardOutput, "Generating HTML files..\r\n");
  const BuiltIndexes built = GeneratePagesAndIndexes(run);
  PublishOwnAdditions(run, built.datePath);
  WriteStaticSearch(run, built);
  maxbase::FreeAreaTable(run.areas);
  return state.WriteFailures == 0 ? kExitDone : kExitNotWritten;
}

}  // namespace

int RunGenerator(int argc, char** argv) {
  ConsolePrint(kStandardOutput, "\r\n%s Version %s  ----  BBS HTML Page Generator\r\n\r\n",
               kProgramName, kProgramVersion);
  auto run = std::make_unique<GeneratorRun>();
  return Generate(*run, argc, argv);
}

}  // namespace generator
