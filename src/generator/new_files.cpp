// The choice of the new files: candidates (a file's number and date) from the date index or the
// file bases, then the records of the newest days fetched one by one and put in order.
#include "generator/new_files.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "generator/listed_files.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/template/template.h"

namespace generator {
namespace {

// A file within the window, before its record is fetched.
struct Candidate {
  std::uint16_t date;  // packed date word
  std::uint16_t areaNumber;
  std::uint16_t fileNumber;
};

bool IsPackedCalendarDate(std::uint16_t date) {
  const console::CalendarDate d = console::UnpackDate(date);
  return console::IsCalendarDate(d.year, d.month, d.day);
}

// Every entry of the date index from the window's first day on: one look-up, a forward walk.
// Nothing when the index cannot be read, so that the file bases are read instead. The run's
// engine stays running until the run ends.
std::optional<std::vector<Candidate>> CandidatesFromDateIndex(btindex::Engine& engine,
                                                              platform::FolderNames& names,
                                                              const std::string& path,
                                                              const console::CalendarDate& first) {
  if (btindex::IndexEnsureRunning(engine) != btindex::Result::kOk) return std::nullopt;
  btindex::IndexHandle* index = btindex::IndexOpen(engine, names, path.c_str());
  if (index == nullptr) return std::nullopt;
  std::vector<Candidate> candidates;
  btindex::DateKey key;
  btindex::FormatDateKey(first, key);
  std::int32_t fileRef = 0;
  const btindex::Result found = btindex::IndexFind(engine, index, key, &fileRef);
  if (found == btindex::Result::kFound || found == btindex::Result::kGreater) {
    do {
      if (btindex::IndexGetKey(engine, index, key, btindex::kDateKeyLength) !=
          btindex::Result::kOk) {
        break;
      }
      if (const std::optional<std::uint16_t> date = btindex::PackedDateOfKey(key)) {
        const btindex::FileRefParts ref = btindex::SplitFileRef(fileRef);
        candidates.push_back({*date, ref.areaNumber, ref.fileNumber});
      }
    } while (btindex::IndexNext(engine, index, &fileRef) == btindex::Result::kOk);
  }
  (void)btindex::IndexClose(engine, index);
  return candidates;
}

// The same from the file bases of the listed areas, without their descriptions.
std::vector<Candidate> CandidatesFromFileBases(GeneratorRun& run, console::DayNumber firstDay) {
  std::vector<Candidate> candidates;
  ForEachListedFile(run, maxbase::ReadAreaFileSizes,
                    [&](std::uint16_t a, std::uint16_t f, const maxbase::FileEntry& row) {
                      // The day number rules out most files; only those it lets in are checked for
                      // a real date.
                      if (console::PackedDateToDayNumber(row.date) >= firstDay &&
                          IsPackedCalendarDate(row.date)) {
                        candidates.push_back({row.date, a, f});
                      }
                    });
  return candidates;
}

// A file's time word for ordering: a time that is no clock time counts as midnight.
std::uint16_t ClockOf(const maxbase::FileEntry& entry) {
  const console::ClockTime t = console::UnpackTime(entry.time);
  return t.hours < 24 && t.minutes < 60 && t.seconds < 60 ? entry.time : 0;
}

bool Newer(const NewFile& a, const NewFile& b) {
  return std::make_tuple(-static_cast<int>(a.entry.date), -static_cast<int>(ClockOf(a.entry)),
                         a.areaNumber, a.fileNumber) <
         std::make_tuple(-static_cast<int>(b.entry.date), -static_cast<int>(ClockOf(b.entry)),
                         b.areaNumber, b.fileNumber);
}

// Fetches the record of a candidate; false for a record that is gone or no longer in the window.
bool FetchCandidate(GeneratorRun& run, const Candidate& candidate, console::DayNumber firstDay,
                    NewFile& file) {
  const config::Settings& settings = run.settings;
  const maxbase::AreaTable& areas = run.areas;
  if (candidate.areaNumber >= areas.entries.size()) return false;
  const maxbase::AreaEntry& area = areas.entries[candidate.areaNumber];
  file.areaNumber = candidate.areaNumber;
  file.fileNumber = candidate.fileNumber;
  if (!maxbase::ReadFileRecord(run.names, settings.MAXPATH, area.listPath, area.downloadPath,
                               candidate.fileNumber, settings.MAXAREAFILES, file.entry)) {
    return false;
  }
  return IsPackedCalendarDate(file.entry.date) &&
         console::PackedDateToDayNumber(file.entry.date) >= firstDay;
}

// Fetches the newest candidates, a whole day at a time (the order within a day needs every
// record's time), until FEEDMAX files are in hand; then puts them in order and keeps FEEDMAX.
std::vector<NewFile> FetchNewest(GeneratorRun& run, std::vector<Candidate> candidates,
                                 console::DayNumber firstDay) {
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::make_tuple(-static_cast<int>(a.date), a.areaNumber, a.fileNumber) <
           std::make_tuple(-static_cast<int>(b.date), b.areaNumber, b.fileNumber);
  });
  const std::size_t most = run.settings.FEEDMAX;
  std::vector<NewFile> files;
  for (std::size_t at = 0; at < candidates.size();) {
    if (files.size() >= most) break;
    const std::uint16_t day = candidates[at].date;
    for (; at < candidates.size() && candidates[at].date == day; ++at) {
      NewFile file;
      if (FetchCandidate(run, candidates[at], firstDay, file)) files.push_back(std::move(file));
    }
  }
  std::sort(files.begin(), files.end(), Newer);
  if (files.size() > most) files.resize(most);
  return files;
}

}  // namespace

NewFiles SelectNewFiles(GeneratorRun& run, const std::string& dateIndexPath) {
  const platform::LocalDateTime& now = run.engine.page.now;
  const console::DayNumber firstDay =
      console::DateToDayNumber(now.year, now.month, now.day) - run.settings.FEEDDAYS;
  NewFiles newFiles;
  newFiles.firstDay = console::DayNumberToDate(firstDay);
  std::optional<std::vector<Candidate>> candidates;
  if (!dateIndexPath.empty()) {
    candidates =
        CandidatesFromDateIndex(run.indexEngine, run.names, dateIndexPath, newFiles.firstDay);
  }
  if (!candidates) candidates = CandidatesFromFileBases(run, firstDay);
  newFiles.files = FetchNewest(run, std::move(*candidates), firstDay);
  return newFiles;
}

}  // namespace generator
