// The Settings record: every configuration value of one process, named after its key, with the
// operator's template lists, template variables, sites and character map. Filled once at start-up
// by LoadDefaults and ReadConfig (config.h), read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace config {

// Capacities of the stored texts, NUL included (a "text 127" field holds 127 characters).
inline constexpr int kShortText = 40;    // text 39
inline constexpr int kLongText = 128;    // text 127
inline constexpr int kDriveMapCapacity = 64;
inline constexpr int kDrivePrefixText = 64;  // text 63
inline constexpr int kTemplateListCapacity = 63;
inline constexpr int kTemplateLineLength = 510;
inline constexpr int kTemplateVarCapacity = 63;
inline constexpr int kSiteCapacity = 511;
// MAXAREAFILES: files read from one area's FILES.IDX. The default is the table every run had
// before the key existed; FILES.IDX numbers its entries in 16 bits, so the largest covers any area.
inline constexpr std::uint16_t kDefaultMaxAreaFiles = 2000;
inline constexpr std::uint16_t kLargestMaxAreaFiles = 65535;

// The new files: FEEDDAYS and FEEDMAX unless the configuration says otherwise, and their bounds.
inline constexpr std::uint16_t kDefaultFeedDays = 14;
inline constexpr std::uint16_t kLargestFeedDays = 3660;  // ten years
inline constexpr std::uint16_t kDefaultFeedMax = 500;
inline constexpr std::uint16_t kLargestFeedMax = 10000;
// CONTENTSSECONDS: how long gangway may read an archive for one contents page, and its bounds;
// CONTENTSOTHERSECONDS the same for every archive but a ZIP listed from its central directory,
// which may have to be unpacked to be listed.
inline constexpr std::uint16_t kDefaultContentsSeconds = 5;
inline constexpr std::uint16_t kDefaultContentsOtherSeconds = 2;
inline constexpr std::uint16_t kLongestContentsSeconds = 60;
// CONTENTSREADERS: how many contents pages the gangway processes of a site read archives for at
// once, and its bounds.
inline constexpr std::uint16_t kDefaultContentsReaders = 1;
inline constexpr std::uint16_t kMostContentsReaders = 64;
// GENERATORTHREADS: how many threads write the listing pages; 0 (the default) gives one for each
// core the generator may run on, up to kDefaultMostGeneratorThreads: beyond a few the pages come
// no faster (the walk's renames and the keyword index's fill are one thread's each), and every
// thread holds about 2 MB of file base and pages.
inline constexpr std::uint16_t kMostGeneratorThreads = 64;
inline constexpr std::uint16_t kDefaultMostGeneratorThreads = 8;
// SEARCHWORKLIMIT: the work one search request may do, in units of about a step of a walk
// (search/work_limit.h), and its bounds. The default is far above what ordinary queries do, and
// ends the costliest requests built on a base of 2800 areas of 2000 files in about 65 ms, well
// within 100 ms.
inline constexpr std::uint32_t kDefaultSearchWorkLimit = 1'000'000;
inline constexpr std::uint32_t kLeastSearchWorkLimit = 1000;
inline constexpr std::uint32_t kLargestSearchWorkLimit = 1'000'000'000;
// The OpenSearch description's name in HTMLPATH.
inline constexpr char kOpenSearchFile[] = "opensearch.xml";
// The folder in HTMLPATH that holds the static search (STATICSEARCH): its script and its shards.
inline constexpr char kStaticSearchFolder[] = "listora-search";
inline constexpr char kStaticSearchScript[] = "search.js";

// The twelve template lists, in the order of the TemplateSet, and the contents page's three.
enum TemplateList : int {
  kAreaHeader,
  kAreaItem,
  kAreaFooter,
  kFileHeader,
  kFileItem,
  kFileFooter,
  kSiteHeader,
  kSiteItem,
  kSiteFooter,
  kFindHeader,
  kFindItem,
  kFindFooter,
  kContentsHeader,
  kContentsItem,
  kContentsFooter,
  kTemplateListCount
};

struct DriveMap {
  char localPrefix[kDrivePrefixText];
  char linkPath[kLongText];
};

struct TemplateVar {
  std::string name;
  std::string value;
};

struct SiteEntry {
  std::string link;
  std::string name;
};

struct Settings {
  char MAXPATH[kLongText];
  char AREADATFILE[kShortText];
  std::uint32_t INCLUDECDROM;
  char LISTPRIVBELOW[kShortText];
  std::uint32_t LISTKEYAREAS;
  std::int16_t driveMapCount;
  DriveMap MAPDRIVE[kDriveMapCapacity];
  char HTMLPATH[kLongText];
  char HTMLFILE[kShortText];
  char HTMLEXTENSION[kShortText];
  char HTMLLINKPATH[kLongText];
  char FILELINKPATH[kLongText];
  char CGISRVRPATH[kLongText];
  char BACKGROUNDIMAGE[kLongText];
  char HTMLMAST[kLongText];
  char HTMLTITLE[kLongText];
  char HTMLHEADING[kLongText];
  char RETURNLINKTITLE[kLongText];
  char RETURNLINKPATH[kLongText];
  std::uint32_t SEARCHENABLE;
  char SEARCHINDEXFILE[kLongText];
  std::uint32_t FINDENABLE;
  char FINDINDEXFILE[kLongText];
  std::uint32_t SITESENABLE;
  std::uint32_t SITESLOCALSUPPORT;
  char SITESFILE[kShortText];
  std::vector<SiteEntry> sites;                 // at most kSiteCapacity, in file order
  std::vector<TemplateVar> templateVars;        // at most kTemplateVarCapacity, in file order
  std::array<std::vector<std::string>, kTemplateListCount> templates;  // each at most 63 lines
  std::uint32_t CHARALLOWHIBIT;
  std::array<std::uint8_t, 256> CharMap;
  std::uint16_t MAXAREAFILES;  // kDefaultMaxAreaFiles to kLargestMaxAreaFiles
  // The site's own additions; each changes nothing while its keys are absent.
  std::uint32_t FEEDENABLE;     // write the Atom feed of new files
  char FEEDFILE[kLongText];     // its name in HTMLPATH
  std::uint16_t FEEDDAYS;       // the files of the last FEEDDAYS days are new
  std::uint16_t FEEDMAX;        // at most this many of them, the newest
  char FEEDBASEURL[kLongText];  // the absolute address of HTMLPATH ("https://host/files/")
  char NEWFILESPAGE[kShortText];  // base name of the static new-files page; empty: none
  char CHARSET[kShortText];     // "UTF-8": bytes from 128 up as code page 437 in UTF-8
  std::uint32_t OPENSEARCH;     // write the OpenSearch description (with SEARCHENABLE)
  // The configuration files read, the main file first, as named: a resident program reads the
  // configuration again when one of them changes.
  std::vector<std::string> filesRead;
  std::uint32_t CONTENTSENABLE;    // gangway answers FILELINK?contents with the archive's contents
  std::uint16_t CONTENTSSECONDS;   // the most it reads one archive, 1 to kLongestContentsSeconds
  std::uint16_t CONTENTSOTHERSECONDS;  // the same for an archive that is no ZIP listed from its
                                       // directory (at most CONTENTSSECONDS applies)
  std::uint16_t CONTENTSREADERS;   // contents pages read at once by the site's processes together
  std::uint32_t SEARCHWORKLIMIT;   // index entries one search may visit (kDefaultSearchWorkLimit)
  std::uint32_t SEARCHSUGGEST;     // sorvind suggests keywords as a visitor types (SEARCHENABLE)
  std::uint32_t STATICSEARCH;      // write the static search (listora-search) beside the pages
  std::uint16_t GENERATORTHREADS;  // threads writing listing pages, 0 to 64; 0: one per core (<= 8)
};

}  // namespace config
