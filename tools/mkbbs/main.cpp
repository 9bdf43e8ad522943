// mkbbs: writes a Maximus file base from a text description, or a generated one for benchmarks,
// in the layout of Maximus's OS/2 build (the default) or of its UNIX build.
//   mkbbs [--layout os2|unix] [--placeholders] DESCRIPTION-FILE OUTPUT-ROOT
//   mkbbs [--layout os2|unix] [--placeholders] --areas N --files M --seed S OUTPUT-DIR
// --placeholders also writes every file of the base (deleted records' files included) as a small
// placeholder in its download folder.
#include <cctype>
#include <charconv>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/console/command_line.h"
#include "shared/console/console.h"
#include "mkbbs/description.h"
#include "mkbbs/generate.h"
#include "mkbbs/writer.h"

namespace {

using console::ConsolePrint;
using console::kStandardOutput;

// The usage, for --help (exit code 0) and for arguments not understood (2).
int Usage(int exitCode = 2) {
  ConsolePrint(kStandardOutput,
               "usage: mkbbs [--layout os2|unix] [--placeholders] DESCRIPTION-FILE OUTPUT-ROOT\r\n"
               "       mkbbs [--layout os2|unix] [--placeholders] --areas N --files M --seed S "
               "OUTPUT-DIR\r\n"
               "       mkbbs --help | --version\r\n");
  return exitCode;
}

bool ReadWholeFile(const char* path, std::string& text) {
  platform::FolderNames names;
  platform::File file = platform::OpenForRead(names, path);
  if (!file.IsOpen()) return false;
  std::int64_t size = file.Size();
  if (size < 0) return false;
  text.resize(static_cast<std::size_t>(size));
  return file.Read(text.data(), text.size()) == static_cast<long>(text.size());
}

// The drive letters of the paths the BBS names, each once, in alphabetical order.
std::set<char> DrivesNamed(const mkbbs::Bbs& bbs) {
  std::set<char> drives;
  const auto add = [&drives](const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
      drives.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    }
  };
  add(bbs.maxPath);
  for (const mkbbs::AreaSpec& area : bbs.areas) {
    add(area.downloadPath);
    add(area.listPath);
  }
  return drives;
}

// The drive mapping and MAXPATH an operator uses to read what was written: every drive the BBS
// names, each in the folder it was written to.
void PrintWhereToRead(const mkbbs::Bbs& bbs, const std::string& root) {
  std::string drives;
  for (char drive : DrivesNamed(bbs)) {
    if (!drives.empty()) drives += ',';
    drives += std::string(1, drive) + "=" + root + "/" +
              static_cast<char>(std::tolower(static_cast<unsigned char>(drive)));
  }
  ConsolePrint(kStandardOutput, "Wrote %zu area entries. Read them with:\r\n", bbs.areas.size());
  ConsolePrint(kStandardOutput, "  LISTORA_DRIVES=%s  MAXPATH=%s\r\n", drives.c_str(),
               bbs.maxPath.c_str());
}

struct Options {
  maxbase::BaseLayout layout = maxbase::BaseLayout::kOs2;
  bool placeholders = false;
};

int FromDescription(const char* descriptionFile, const std::string& root, const Options& options) {
  std::string text;
  if (!ReadWholeFile(descriptionFile, text)) {
    ConsolePrint(kStandardOutput, "mkbbs: cannot read %s\r\n", descriptionFile);
    return 1;
  }
  mkbbs::Bbs bbs;
  bbs.layout = options.layout;
  std::string error;
  if (int line = mkbbs::ParseDescription(text, bbs, error); line != 0) {
    ConsolePrint(kStandardOutput, "mkbbs: %s line %d: %s\r\n", descriptionFile, line,
                 error.c_str());
    return 1;
  }
  bool written = mkbbs::WriteBbs(bbs, root) == 0;
  for (const mkbbs::AreaSpec& area : bbs.areas) {
    if (written && options.placeholders && area.kind == mkbbs::EntryKind::kArea) {
      written = mkbbs::WritePlaceholders(bbs, area, root) == 0;
    }
  }
  if (!written) {
    ConsolePrint(kStandardOutput, "mkbbs: cannot write below %s\r\n", root.c_str());
    return 1;
  }
  PrintWhereToRead(bbs, root);
  return 0;
}

int Generated(int areas, int files, std::uint64_t seed, const std::string& root,
              const Options& options) {
  mkbbs::Bbs bbs = mkbbs::GenerateAreas(areas, seed);
  bbs.layout = options.layout;
  if (mkbbs::WriteAreaFile(bbs, root) != 0) {
    ConsolePrint(kStandardOutput, "mkbbs: cannot write below %s\r\n", root.c_str());
    return 1;
  }
  // One area's files at a time, so that even the largest base needs little memory.
  for (int a = 0; a < areas; ++a) {
    mkbbs::AreaSpec& area = bbs.areas[a];
    mkbbs::GenerateFiles(area, a, files, seed);
    if (mkbbs::WriteAreaDatabase(bbs, area, root) != 0 ||
        (options.placeholders && mkbbs::WritePlaceholders(bbs, area, root) != 0)) {
      ConsolePrint(kStandardOutput, "mkbbs: cannot write below %s\r\n", root.c_str());
      return 1;
    }
    area.files = {};
  }
  PrintWhereToRead(bbs, root);
  return 0;
}

bool ParseCount(const char* text, std::uint64_t limit, std::uint64_t& value) {
  std::string_view view(text);
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  return error == std::errc() && end == view.data() + view.size() && value <= limit;
}

// "--layout os2|unix" and "--placeholders" in front of the other arguments, in either order;
// false for an unknown layout.
bool ParseOptions(int& argc, char**& argv, Options& options) {
  while (argc >= 2) {
    if (std::strcmp(argv[1], "--placeholders") == 0) {
      options.placeholders = true;
      argc -= 1;
      argv += 1;
    } else if (std::strcmp(argv[1], "--layout") == 0) {
      if (argc < 3) return false;
      if (std::strcmp(argv[2], "unix") == 0) {
        options.layout = maxbase::BaseLayout::kUnix;
      } else if (std::strcmp(argv[2], "os2") == 0) {
        options.layout = maxbase::BaseLayout::kOs2;
      } else {
        return false;
      }
      argc -= 2;
      argv += 2;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Usage(0);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    console::PrintVersion(console::kStandardOutput, "mkbbs");
    return 0;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  if (argc == 3 && argv[1][0] != '-') return FromDescription(argv[1], argv[2], options);
  if (argc != 8) return Usage();
  std::uint64_t areas = 0, files = 0, seed = 0;
  for (int i = 1; i + 1 < argc - 1; i += 2) {
    bool ok = std::strcmp(argv[i], "--areas") == 0   ? ParseCount(argv[i + 1], 65535, areas)
              : std::strcmp(argv[i], "--files") == 0 ? ParseCount(argv[i + 1], 65535, files)
              : std::strcmp(argv[i], "--seed") == 0  ? ParseCount(argv[i + 1], UINT64_MAX, seed)
                                                     : false;
    if (!ok) return Usage();
  }
  return Generated(static_cast<int>(areas), static_cast<int>(files), seed, argv[7], options);
}
