#include "generator/page_names.h"

#include "platform/ascii.h"
#include "platform/platform.h"

namespace generator {
namespace {

constexpr std::size_t kMostPageDigits = 3;  // a listing has at most 65535 / 200 pages

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = platform::ToUpperAscii(c);
  return upper;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when the name ends in `digits` digits; `base` is then what comes before them.
bool EndsInDigits(std::string_view name, std::size_t digits, std::string& base) {
  if (digits > name.size()) return false;
  for (std::size_t i = name.size() - digits; i < name.size(); ++i) {
    if (!IsDigit(name[i])) return false;
  }
  base.assign(name.substr(0, name.size() - digits));
  return true;
}

}  // namespace

PageNames::PageNames(const config::Settings& settings, const maxbase::AreaTable& areas)
    : areas_(areas),
      folder_(UpperCase(settings.HTMLPATH)),
      extension_(UpperCase(std::string(".") + settings.HTMLEXTENSION)),
      pagesMayBeTemporaries_(extension_.ends_with("TMP")) {
  ++names_[UpperCase(settings.HTMLFILE)];
  for (const maxbase::AreaEntry& row : areas.entries) {
    if (row.division != maxbase::kDivisionEnd) ++names_[UpperCase(row.name)];
  }
  // A name borne twice meets itself; one that is another followed by digits meets the other's
  // later listing pages (Utils01 and the second page of Utils).
  for (const auto& [name, count] : names_) {
    if (count > 1) meeting_.insert(name);
    std::string base;
    for (std::size_t digits = 1; digits <= kMostPageDigits; ++digits) {
      if (!EndsInDigits(name, digits, base) || names_.count(base) == 0) continue;
      meeting_.insert(name);
      meeting_.insert(base);
    }
  }
}

bool PageNames::IsNameOrNumbered(const std::string& upperName) const {
  if (names_.count(upperName) != 0) return true;
  std::string base;
  for (std::size_t digits = 1; digits <= kMostPageDigits; ++digits) {
    if (EndsInDigits(upperName, digits, base) && names_.count(base) != 0) return true;
  }
  return false;
}

bool PageNames::MayMeetAnotherPage(std::size_t areaNumber) const {
  return pagesMayBeTemporaries_ || meeting_.count(UpperCase(areas_.entries[areaNumber].name)) != 0;
}

bool PageNames::MayBePage(std::string_view localPath) const {
  if (pagesMayBeTemporaries_) return true;
  const std::string path = UpperCase(localPath);
  if (!path.starts_with(folder_)) return false;
  std::string name = path.substr(folder_.size());
  for (char c : name) {
    if (platform::IsSeparator(c)) return false;
  }
  const std::string temporary = extension_ + UpperCase(platform::kReplacementSuffix);
  if (name.ends_with(temporary)) {
    name.resize(name.size() - temporary.size());
  } else if (name.ends_with(extension_)) {
    name.resize(name.size() - extension_.size());
  } else {
    return false;
  }
  return IsNameOrNumbered(name);
}

}  // namespace generator
