// What the site publishes as new, after the pages and the search indexes: the files of every
// listed area dated within the last FEEDDAYS days, newest first, at most FEEDMAX of them, shown
// as an Atom feed (FEEDENABLE) and as a static page through the result-page templates
// (NEWFILESPAGE); and the OpenSearch description that lets a browser search the site
// (OPENSEARCH). Each writes its file through the page writer, like every other page.
//
// Results: nothing is answered: a file that cannot be written is reported and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator/run_state.h"
#include "shared/console/calendar.h"
#include "shared/maxbase/file_table.h"

namespace generator {

struct NewFile {
  std::uint16_t areaNumber;
  std::uint16_t fileNumber;
  maxbase::FileEntry entry;  // with its description
};

struct NewFiles {
  console::CalendarDate firstDay;  // the oldest date in the window
  std::vector<NewFile> files;      // newest first (date, then time), at most FEEDMAX
};

// The files dated from FEEDDAYS days before the run's date on, later dates included. Files whose
// date is no calendar date are left out; a time that is no clock time counts as midnight. With a
// date index path, the dates come from that index (built by this run); without one, or when it
// cannot be read, from the listed areas' file bases. Either way each chosen record is fetched
// alone, as the search program fetches a hit.
NewFiles SelectNewFiles(GeneratorRun& run, const std::string& dateIndexPath);

// Writes the Atom feed FEEDFILE into HTMLPATH.
void WriteNewFilesFeed(GeneratorRun& run, const NewFiles& newFiles);
// Writes NEWFILESPAGE.HTMLEXTENSION into HTMLPATH with the result-page templates, as a new-file
// search from the window's first day would show the files.
void WriteNewFilesPage(GeneratorRun& run, const NewFiles& newFiles);
// Writes opensearch.xml into HTMLPATH: the keyword search of the search program, for browsers.
void WriteOpenSearchDescription(GeneratorRun& run);

}  // namespace generator
