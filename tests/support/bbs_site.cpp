#include "bbs_site.h"

#include <cstring>

#include <filesystem>

#include "shared/index/index_api.h"

namespace testsupport {

BbsSite::BbsSite(const std::string& configLines) {
  std::filesystem::create_directories(web());
  // The caller's lines go last, so they belong to the [LISTORA] section unless they open another.
  config_ = dir_.Write("site.ini", "[LISTORA]\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\n" + configLines);
}

std::map<std::string, std::string> BbsSite::Environment() const {
  return {{"LISTORA_DRIVES", "C=" + root() + "/bbs/c,W=" + web()}, {"LISTORA_INI", config_}};
}

bool BbsSite::WriteBase(const mkbbs::Bbs& bbs) const {
  return mkbbs::WriteBbs(bbs, root() + "/bbs") == 0;
}

ProgramResult BbsSite::Listora(std::vector<std::string> switches) const {
  return RunProgram(LISTORA_PROGRAM, switches, Environment(), {}, root());
}

ProgramResult BbsSite::ListoraAt(const std::string& when, std::vector<std::string> switches,
                                 const std::map<std::string, std::string>& extra) const {
  std::map<std::string, std::string> env = Environment();
  // libfaketime is preloaded ahead of the sanitizer runtime of a test build.
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  // Applied last, so `extra` can override the values set above.
  for (const auto& [name, value] : extra) env[name] = value;
  switches.insert(switches.begin(), {when, LISTORA_PROGRAM});
  return RunProgram("/usr/bin/faketime", switches, env, {}, root());
}

ProgramResult BbsSite::Sorvind(const std::string& query,
                               const std::map<std::string, std::string>& extra) const {
  std::map<std::string, std::string> env = Environment();
  env["REQUEST_METHOD"] = "GET";
  env["QUERY_STRING"] = query;
  for (const auto& [name, value] : extra) env[name] = value;
  return RunProgram(SORVIND_PROGRAM, {}, env, {}, root());
}

ProgramResult BbsSite::SorvindAt(const std::string& when, const std::string& query) const {
  std::map<std::string, std::string> env = Environment();
  env["REQUEST_METHOD"] = "GET";
  env["QUERY_STRING"] = query;
  // libfaketime is preloaded ahead of the sanitizer runtime of a test build.
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  return RunProgram("/usr/bin/faketime", {when, SORVIND_PROGRAM}, env, {}, root());
}

std::vector<IndexEntry> BbsSite::ReadIndex(const std::string& name) const {
  using btindex::Result;
  std::vector<IndexEntry> entries;
  const std::string path = web() + "/" + name;
  btindex::Engine engine;
  platform::FolderNames names;
  if (btindex::IndexStartup(engine) != Result::kOk) return entries;
  if (btindex::IndexHandle* index = btindex::IndexOpen(engine, names, path.c_str())) {
    std::int32_t value = 0;
    char key[64];
    while (btindex::IndexNext(engine, index, &value) == Result::kOk &&
           btindex::IndexGetKey(engine, index, key, 63) == Result::kOk) {
      entries.emplace_back(key, value);
    }
  }
  return entries;
}

std::vector<std::string> BbsSite::KeysEndingLeaves(const std::string& name) const {
  using btindex::Result;
  std::vector<std::string> keys;
  const std::string path = web() + "/" + name;
  btindex::Engine engine;
  platform::FolderNames names;
  if (btindex::IndexStartup(engine) != Result::kOk) return keys;
  if (btindex::IndexHandle* index = btindex::IndexOpen(engine, names, path.c_str())) {
    std::int32_t value = 0;
    std::int16_t rest = 0;
    char last[64];
    char first[64];
    if (btindex::IndexNext(engine, index, &value) == Result::kOk) {
      while (btindex::IndexLeafRest(engine, index, &rest, last, 63) == Result::kOk &&
             btindex::IndexNextLeaf(engine, index, &value) == Result::kOk &&
             btindex::IndexGetKey(engine, index, first, 63) == Result::kOk) {
        if (btindex::IndexCompareKeys(last, static_cast<std::int16_t>(std::strlen(last)), first,
                                      static_cast<std::int16_t>(std::strlen(first))) != 0) {
          keys.emplace_back(last);
        }
      }
    }
  }
  return keys;
}

mkbbs::FileSpec MakeFile(const std::string& name, const std::string& description, int year,
                         int month, int day, std::uint32_t size) {
  mkbbs::FileSpec file;
  file.name = name;
  file.description = description;
  // Year from 1980 in the top seven bits, then month and day: 1999-01-01 is 19 * 512 + 32 + 1 =
  // 9761.
  file.date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
  file.size = size;
  return file;
}

mkbbs::AreaSpec Division(mkbbs::EntryKind kind, const std::string& name,
                         const std::string& access) {
  mkbbs::AreaSpec division;
  division.kind = kind;
  division.name = name;
  division.access = access;
  division.description = name.empty() ? "" : "Division <" + name + ">";
  return division;
}

}  // namespace testsupport
