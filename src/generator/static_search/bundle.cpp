#include "generator/static_search/bundle.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "generator/static_search/script.h"
#include "generator/static_search/shards.h"
#include "platform/platform.h"
#include "shared/config/config.h"
#include "shared/console/console.h"
#include "shared/escape/escape.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/template/template.h"

namespace generator::static_search {
namespace {

constexpr char kPointerFile[] = "current";
constexpr int kFormat = 1;

std::string KeepListName(const std::string& manifest) { return "keep-" + manifest + ".lst"; }

std::string Today() {
  const platform::LocalDateTime now = platform::CurrentDateTime();
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(now.year),
                static_cast<unsigned>(now.month), static_cast<unsigned>(now.day));
  return text;
}

std::string NameOrNull(const std::string& name) {
  return name.empty() ? "null" : JsonText(NameText(name));
}

// The manifest: {"format", "run" (the run's date), "keys" and "dates" (the tables' names, null
// for an index not built), "areas", "utf8" (links escape bytes from 128 up), "chars" (the text
// each byte of a name or description stands for on the pages, 256 strings), "phrases" (a quoted
// text with spaces is a phrase, as the search program takes it), "stopWords" (the words no
// description enters, which a phrase's words are not looked up as)}.
std::string ManifestJson(const config::Settings& settings, const std::string& keys,
                         const std::string& dates, const std::string& areas) {
  const escape::CharRules rules = tmpl::PageCharRules(settings);
  std::string chars;
  for (int b = 0; b < 256; ++b) {
    if (b > 0) chars += ',';
    chars += JsonText(escape::CharText(static_cast<std::uint8_t>(b), rules));
  }
  std::string json = "{\"format\":";
  json += std::to_string(kFormat);
  json += ",\"run\":";
  json += JsonText(Today());
  for (const auto& [field, name] :
       {std::pair{"keys", &keys}, {"dates", &dates}, {"areas", &areas}}) {
    json += ",\"";
    json += field;
    json += "\":";
    json += NameOrNull(*name);
  }
  json += ",\"utf8\":";
  json += rules.utf8 ? "true" : "false";
  json += ",\"chars\":[";
  json += chars;
  json += "],\"phrases\":true,\"stopWords\":[";
  const char* separator = "";
  for (const std::string_view word : btindex::StopWords()) {
    json += separator;
    json += JsonText(word);
    separator = ",";
  }
  json += "]}";
  return json;
}

std::set<std::string> ReadKeepList(const std::string& folder, const std::string& manifest) {
  std::set<std::string> paths;
  std::string text;
  if (manifest.empty() || !platform::ReadHostFile(folder + "/" + KeepListName(manifest), text)) {
    return paths;
  }
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    paths.insert(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return paths;
}

// Removes what neither this version nor the one before it uses: a visitor whose query began on
// the version before finishes it; one older than that finds its shards gone, and the script
// then starts the query again on the current version.
void RemoveUnused(const std::string& folder, const std::set<std::string>& keep,
                  const std::string& current, const std::string& previous) {
  for (const char* part : {"s", "r"}) {
    const std::string root = folder + "/" + part;
    for (const std::string& sub : platform::ListHostFolder(root)) {
      const std::string relative = std::string(part) + "/" + sub;
      for (const std::string& name : platform::ListHostFolder(root + "/" + sub)) {
        if (keep.count(relative + "/" + name) == 0) {
          (void)platform::RemoveHostPath(folder + "/" + relative + "/" + name);
        }
      }
      // A folder emptied this way (an area no longer listed) goes too; one in use stays.
      (void)platform::RemoveHostPath(root + "/" + sub);
    }
  }
  for (const std::string& name : platform::ListHostFolder(folder)) {
    const bool keepList = name.rfind("keep-", 0) == 0;
    if (keepList && name != KeepListName(current) && name != KeepListName(previous)) {
      (void)platform::RemoveHostPath(folder + "/" + name);
    }
  }
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

int Fail(const std::string& folder, const char* what) {
  console::Diagnose("static search in " + folder + " not written (" + what +
                    "); the previous version stays in use");
  return -1;
}

// Each part in turn, the indexes read through the run's index engine.
int WriteVersion(GeneratorRun& run, ShardStore& store, std::string& manifest) {
  const config::Settings& settings = run.settings;
  if (btindex::IndexEnsureRunning(run.indexEngine) != btindex::Result::kOk) {
    return Fail(store.Folder(), "the index engine did not start");
  }
  const std::string keys = settings.SEARCHENABLE ? WriteKeywordShards(run, store) : "";
  const std::string dates = settings.FINDENABLE ? WriteDateShards(run, store) : "";
  if ((settings.SEARCHENABLE && keys.empty()) || (settings.FINDENABLE && dates.empty())) {
    return Fail(store.Folder(), "an index could not be read whole, or a shard not written");
  }
  const std::string areas = WriteRecordShards(run, store);
  ShardBytes manifestShard(ShardKind::kManifest);
  manifestShard.Bytes(ManifestJson(settings, keys, dates, areas));
  manifest = NameText(store.PutNamed(manifestShard));
  (void)store.PutAt(kScriptName, std::string(ScriptText()));
  if (store.Failed()) return Fail(store.Folder(), "a shard could not be written");
  return 0;
}

}  // namespace

int WriteStaticSearch(GeneratorRun& run) {
  const std::string folder = platform::ResolvePath(run.names, run.site.StaticSearchFolder());
  if (!platform::MakeHostFolders(folder)) return Fail(folder, "its folder could not be made");
  std::string pointer;
  (void)platform::ReadHostFile(folder + "/" + kPointerFile, pointer);
  const std::string previous = FirstLine(pointer);

  ShardStore store(folder);
  std::string manifest;
  if (WriteVersion(run, store, manifest) != 0) return -1;
  std::string keepList;
  for (const std::string& path : store.Used()) keepList += path + "\n";
  if (!platform::WriteHostFile(folder + "/" + KeepListName(manifest), keepList)) {
    return Fail(folder, "its keep list could not be written");
  }
  // Every shard is on disk before the pointer names the version that uses them.
  if (!platform::SyncHostFileSystem(folder) ||
      !platform::WriteHostFile(folder + "/" + kPointerFile, manifest + "\n")) {
    return Fail(folder, "its pointer file could not be written");
  }
  std::set<std::string> keep = ReadKeepList(folder, previous);
  keep.insert(store.Used().begin(), store.Used().end());
  RemoveUnused(folder, keep, manifest, previous);
  if (run.state.VerboseMode) {
    console::Diagnose("static search " + manifest + ": " + std::to_string(store.BytesWritten()) +
                      " bytes written, " + std::to_string(store.BytesKept()) +
                      " bytes kept from the version before");
  }
  return 0;
}

}  // namespace generator::static_search
