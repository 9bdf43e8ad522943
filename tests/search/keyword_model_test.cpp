// The keyword query beside a model of its rules: for random queries of required, excluded and
// prefix keywords and phrases, every page lists exactly the model's files. The model reads the
// index's entries in order and follows the rules literally, one look-up per keyword and entry,
// including a prefix keyword's look-up, which counts the first entry at or after (keyword, file)
// when it carries the file under a key that begins with the keyword; the query joins the
// keywords' files instead. A phrase is walked through its first looked-up word; a file holds it
// when every looked-up word has an entry for it and its description has the phrase's words one
// after the other, read from the model's own copy of the descriptions. Two bases: one of few
// files whose keywords are looked up hundreds of times per request, and one of two areas, one of
// them with files from number 32768 on (whose FileRefs are negative and sort first), whose keys
// hold runs of many leaves, rare words and many file names under one prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bbs_site.h"
#include "fastcgi_program.h"
#include "search/search.h"

namespace {

constexpr char kConfig[] =
    "LISTPRIVBELOW=Sysop\nSITESENABLE=NO\nSEARCHENABLE=YES\nFINDENABLE=NO\n"
    "TEMPLATEAREAHDR=a\nTEMPLATEAREAITM=b\nTEMPLATEAREAFTR=c\n"
    "TEMPLATEFILEHDR=d\nTEMPLATEFILEITM=e\nTEMPLATEFILEFTR=f\n"
    "TEMPLATEFINDHDR=h\nTEMPLATEFINDITM=<hit %FILENAME%>\nTEMPLATEFINDFTR=z\n"
    "TEMPLATEFINDFTR=%IFFINDMULTIPAGE%<more>\n";

// Words that share their beginnings, so that prefixes reach several of them.
const std::vector<std::string> kWords = {"alpha", "alpine", "alps",  "beta",   "betamax", "bet",
                                         "gamma", "gambit", "delta", "deltas", "echo",    "echoes"};
// Words that the index does not hold, between the others: too short, or a stop word.
const std::vector<std::string> kFillers = {"of", "to", "the"};
constexpr int kFiles = 1500;
// Files of the phrase cases after the random ones: a phrase across a line break, with a short
// word inside, in another order, with a comma, a final dot and another letter case.
const std::vector<std::string> kPhraseFiles = {
    "the first line ends with gamma\r\ngambit starts the next",
    "gamma of gambit",
    "gamma gambit",
    "gambit gamma",
    "gamma, gambit",
    "gamma gambit.",
    "GAMMA Gambit delta"};

std::string FileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "N%04d.ZIP", number);
  return name;
}

// The files of the large base: "B00000.ZIP" is file 0 of area 1.
std::string AreaFileName(int area, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%05d.ZIP", 'A' + area, number);
  return name;
}

// A seed of its own each run, logged, or LISTORA_TEST_SEED's.
unsigned RunSeed() {
  const char* fixed = std::getenv("LISTORA_TEST_SEED");
  const unsigned seed = fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                                         : std::random_device{}();
  std::printf("keyword model seed %u (rerun with LISTORA_TEST_SEED=%u)\n", seed, seed);
  return seed;
}

struct Term {
  std::string text;  // a phrase's words joined by spaces
  bool required = false, excluded = false, prefix = false;
  bool phrase = false;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A word as the index compares it: in lower case, one final '.' dropped.
std::string WordForm(std::string word) {
  if (!word.empty() && word.back() == '.') word.pop_back();
  return Lower(word);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(WordForm(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// The words of a phrase that the index holds, as the generator enters description words: three
// letters or more and no stop word (of the words these tests write, "the").
std::vector<std::string> LookedUp(const Term& term) {
  std::vector<std::string> words;
  for (const std::string& word : Words(term.text)) {
    if (word.size() >= 3 && word != "the") words.push_back(word);
  }
  return words;
}

class KeywordModel {
 public:
  // The files' descriptions by FileRef.
  using Descriptions = std::unordered_map<std::int32_t, std::string>;

  // The entries in index order; keys compare without regard to case, so they are kept folded.
  KeywordModel(std::vector<testsupport::IndexEntry> entries, Descriptions descriptions)
      : entries_(std::move(entries)), descriptions_(std::move(descriptions)) {
    for (auto& entry : entries_) entry.first = Lower(entry.first);
  }

  struct Answer {
    std::vector<std::int32_t> files;  // in the order the page lists them
    bool more = false;                // an accepted entry follows the page
  };

  Answer Page(const std::vector<Term>& terms, std::uint32_t page) const {
    const std::uint32_t first = page * search::kResultsPerPage;
    std::uint32_t accepted = 0;
    std::vector<std::int32_t> results;
    for (std::size_t j = 0; j < terms.size(); ++j) {
      if (terms[j].excluded) continue;
      const Term walked = Walked(terms[j]);
      for (std::size_t at = Start(walked); at < entries_.size(); ++at) {
        const auto& [key, fileRef] = entries_[at];
        if (!Matches(key, walked)) break;
        if (!Accepted(terms, j, key, fileRef)) continue;
        if (accepted >= first + search::kResultsPerPage) return {Sorted(results), true};
        if (accepted >= first) results.push_back(fileRef);
        ++accepted;
      }
    }
    return {Sorted(results), false};
  }

 private:
  static std::vector<std::int32_t> Sorted(std::vector<std::int32_t> refs) {
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    return refs;
  }
  static bool Begins(const std::string& key, const std::string& text) {
    return key.compare(0, text.size(), text) == 0;
  }
  static bool Matches(const std::string& key, const Term& term) {
    return key == term.text || (term.prefix && Begins(key, term.text));
  }
  // The first entry at or after (key, value) in index order.
  std::size_t LowerBound(const std::string& key, std::int64_t value) const {
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), std::pair(key, value),
                         [](const testsupport::IndexEntry& entry, const auto& wanted) {
                           return entry.first < wanted.first ||
                                  (entry.first == wanted.first && entry.second < wanted.second);
                         });
    return static_cast<std::size_t>(at - entries_.begin());
  }
  // A walk starts where a search for the key lands: its first entry with a file from 0 on.
  std::size_t Start(const Term& term) const {
    const std::size_t at = LowerBound(term.text, 0);
    return at < entries_.size() && Matches(entries_[at].first, term) ? at : entries_.size();
  }
  // A phrase is walked through its first looked-up word, as a whole word.
  static Term Walked(const Term& term) {
    if (!term.phrase) return term;
    return {LookedUp(term).front(), term.required, term.excluded, false, false};
  }
  bool HoldsPhrase(const Term& term, std::int32_t fileRef) const {
    const std::vector<std::string> phrase = Words(term.text);
    const std::vector<std::string> text = Words(descriptions_.at(fileRef));
    for (std::size_t first = 0; first + phrase.size() <= text.size(); ++first) {
      if (std::equal(phrase.begin(), phrase.end(), text.begin() + first)) return true;
    }
    return false;
  }
  bool Present(const Term& term, const std::string& key, std::int32_t fileRef) const {
    if (term.phrase) {
      for (const std::string& word : LookedUp(term)) {
        if (!Present({word}, key, fileRef)) return false;
      }
      return HoldsPhrase(term, fileRef);
    }
    if (!term.prefix && key == term.text) return true;
    const std::size_t at = LowerBound(term.text, fileRef);
    if (at == entries_.size() || entries_[at].second != fileRef) return false;
    const std::string& found = entries_[at].first;
    return found == term.text || (term.prefix && Begins(found, term.text));
  }
  bool Accepted(const std::vector<Term>& terms, std::size_t j, const std::string& key,
                std::int32_t fileRef) const {
    for (std::size_t k = 0; k < terms.size(); ++k) {
      if (k == j || !(terms[k].required || terms[k].excluded)) continue;
      const bool present = Present(terms[k], key, fileRef);
      if (terms[k].excluded ? present : !present) return false;
    }
    return !terms[j].phrase || Present(terms[j], key, fileRef);
  }

  std::vector<testsupport::IndexEntry> entries_;
  Descriptions descriptions_;
};

std::vector<std::string> HitNames(const std::string& page) {
  std::vector<std::string> names;
  for (std::size_t at = page.find("<hit "); at != std::string::npos; at = page.find("<hit ", at)) {
    at += 5;
    std::string name = page.substr(at, page.find('>', at) - at);
    name.erase(name.find_last_not_of(' ') + 1);  // the name field is padded
    names.push_back(name);
  }
  return names;
}

// The search text of the terms, URL-encoded as a form sends it.
std::string SearchText(const std::vector<Term>& terms) {
  std::string text;
  for (const Term& term : terms) {
    std::string words = term.text;
    for (char& c : words) c = c == ' ' ? '+' : c;
    text += std::string(term.required   ? "%2B"
                        : term.excluded ? "-"
                                        : "") +
            (term.phrase ? "%22" + words + "%22" : words) + (term.prefix ? "*" : "") + "+";
  }
  return text;
}

// The name of a file of a base by its FileRef.
using NameOfFile = std::string (*)(std::int32_t fileRef);

// A file of the small base: one area.
std::string SmallBaseName(std::int32_t fileRef) {
  return FileName(static_cast<std::uint16_t>(fileRef >> 16));
}

// A file of the large base, whose names sort as the files are numbered.
std::string LargeBaseName(std::int32_t fileRef) {
  return AreaFileName(fileRef & 0xFFFF,
                      static_cast<std::uint16_t>(static_cast<std::uint32_t>(fileRef) >> 16));
}

// Expects the server's page of the terms to list the model's files and to offer more results
// when the model has them; true when that page is empty.
bool PageListsTheModelsFiles(testsupport::FastCgiProgram& server, const KeywordModel& model,
                             const std::vector<Term>& terms, std::uint32_t page,
                             NameOfFile nameOf = SmallBaseName) {
  const KeywordModel::Answer answer = model.Page(terms, page);
  std::vector<std::string> expected;
  for (std::int32_t fileRef : answer.files) expected.push_back(nameOf(fileRef));
  const std::string searchText = SearchText(terms);
  const std::string got =
      server.Get("SearchStr=" + searchText + "&MultiPage=" + std::to_string(page));
  EXPECT_EQ(HitNames(got), expected) << searchText << " page " << page;
  EXPECT_EQ(got.find("<more>") != std::string::npos, answer.more) << searchText << " page " << page;
  return expected.empty();
}

TEST(KeywordModelTest, PagesOfManyLookedUpKeywordsListTheModelsFiles) {
  std::mt19937 random(20261217);
  mkbbs::AreaSpec area;
  area.name = "words";
  area.downloadPath = "C:\\MAX\\FILE\\WORDS";
  std::vector<std::string> descriptions;
  for (int i = 0; i < kFiles; ++i) {
    // The words in their order, some left out, a short or stop word now and then between them,
    // and now and then a line break.
    std::string description;
    for (const std::string& word : kWords) {
      if (random() % 3 != 0) continue;
      description += word + (random() % 5 == 0 ? "\r\n" : " ");
      if (random() % 6 == 0) description += kFillers[random() % kFillers.size()] + " ";
    }
    descriptions.push_back(description + "x");
  }
  descriptions.insert(descriptions.end(), kPhraseFiles.begin(), kPhraseFiles.end());
  KeywordModel::Descriptions byFileRef;
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    const int number = static_cast<int>(i);
    area.files.push_back(testsupport::MakeFile(FileName(number), descriptions[i]));
    byFileRef[number << 16] = descriptions[i];
  }
  mkbbs::Bbs base;
  base.areas = {area};
  testsupport::BbsSite site(kConfig);
  ASSERT_TRUE(site.WriteBase(base));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  const KeywordModel model(site.ReadIndex("lrasrch.idx"), std::move(byFileRef));
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site.Environment(), site.root());

  // A keyword both required and excluded, a prefix and its whole word, many required prefixes.
  const std::vector<std::vector<Term>> fixed = {
      {{"delta", false, false, true},
       {"gamm", false, true, true},
       {"bet", false, true, true},
       {"bet", true, false, true},
       {"alp", false, true, true}},
      {{"alp", true, false, true}, {"alps", true, false, false}, {"bet", true, false, true}},
      {{"alpha", false, false, false}, {"gam", true, false, true}, {"echo", false, true, true}},
  };
  for (const auto& terms : fixed) {
    for (std::uint32_t page = 0; page < 3; ++page) {
      PageListsTheModelsFiles(server, model, terms, page);
    }
  }

  // Keywords that nothing else tests count every entry: their far pages are reached by passing
  // whole leaves of the index, which must land where counting entry by entry does, up to the
  // page after the last.
  const std::vector<std::vector<Term>> untested = {
      {{"alp", false, false, true}, {"bet", false, false, true}},
      {{"gam", true, false, true}},
      {{"delta", false, false, false},
       {"ech", false, false, true},
       {"alpine", false, false, false}},
  };
  for (const auto& terms : untested) {
    for (std::uint32_t page = 0;; ++page) {
      if (PageListsTheModelsFiles(server, model, terms, page)) break;
    }
  }

  // Whole keywords whose entries end a leaf, walked and gathered: a walk that knows which of a
  // leaf's entries carry its key must read the key again on the next leaf.
  int leafEnds = 0;
  for (std::string key : site.KeysEndingLeaves("lrasrch.idx")) {
    if (leafEnds == 8) break;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key.size() < 3 ||
        key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.") != std::string::npos) {
      continue;
    }
    const std::vector<std::vector<Term>> queries = {
        {{key, false, false, false}},
        {{"alp", false, false, true}, {key, false, true, false}},
        {{"bet", true, false, true}, {key, false, false, false}},
    };
    for (const auto& terms : queries) {
      for (std::uint32_t page = 0; page < 3; ++page) {
        PageListsTheModelsFiles(server, model, terms, page);
      }
    }
    ++leafEnds;
  }
  EXPECT_GT(leafEnds, 0) << "no whole keyword ends a leaf of this index";

  // Phrases: across a line break, with a short word inside, with a stop word in front, beside
  // an excluded word and beside other keywords, required and excluded.
  const std::vector<std::vector<Term>> phrases = {
      {{"gamma gambit", false, false, false, true}},
      {{"gamma of gambit", false, false, false, true}},
      {{"the gamma gambit", false, false, false, true}},
      {{"gamma gambit", false, false, false, true}, {"delta", false, true, false}},
      {{"gamma gambit", true, false, false, true}, {"echo", false, false, true}},
      {{"gam", false, false, true}, {"gamma gambit", false, true, false, true}},
      {{"alps beta", true, false, false, true}, {"alp", true, false, true}},
      {{"beta of betamax", false, false, false, true}, {"delta echo", false, false, false, true}},
  };
  for (const auto& terms : phrases) {
    for (std::uint32_t page = 0; page < 3; ++page) {
      PageListsTheModelsFiles(server, model, terms, page);
    }
  }
  const auto phraseHits = HitNames(server.Get("SearchStr=%22gamma+gambit%22&MultiPage=0"));
  for (int k : {0, 2, 5, 6}) {  // the line break, the plain one, the final dot, the letter case
    const std::string name = FileName(kFiles + k);
    EXPECT_NE(std::find(phraseHits.begin(), phraseHits.end(), name), phraseHits.end()) << name;
  }
  for (int k : {1, 3, 4}) {  // a word between, the other order, a comma
    const std::string name = FileName(kFiles + k);
    EXPECT_EQ(std::find(phraseHits.begin(), phraseHits.end(), name), phraseHits.end()) << name;
  }

  const unsigned seed = RunSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  random.seed(seed);
  for (int query = 0; query < 60; ++query) {
    std::vector<Term> terms(2 + random() % 5);
    for (Term& term : terms) {
      const std::size_t at = random() % kWords.size();
      const std::string& word = kWords[at];
      term.phrase = random() % 4 == 0 && at + 1 < kWords.size();
      term.prefix = !term.phrase && random() % 2 == 0;
      term.text = term.prefix ? word.substr(0, 3 + random() % (word.size() - 2)) : word;
      if (term.phrase) {
        // Two neighbouring words, now and then with a short or a stop word between them.
        if (random() % 3 == 0) term.text += " " + kFillers[random() % kFillers.size()];
        term.text += " " + kWords[at + 1];
      }
      const int control = random() % 4;
      term.required = control < 2;
      term.excluded = control == 2;
    }
    PageListsTheModelsFiles(server, model, terms, random() % 3);
  }
}

// Words of the large base with how many files in a thousand carry each: runs of many leaves,
// rare words far apart, and words that share their beginnings. Each file also has one of the
// keys zq000 to zq199.
const std::pair<const char*, int> kSpreadWords[] = {
    {"often", 500}, {"common", 300}, {"medium", 100}, {"sparse", 20}, {"rare", 3},
    {"alpha", 150}, {"alpine", 60},  {"alps", 10},    {"beta", 120},  {"betamax", 8}};
constexpr int kBigAreaFiles = 33000;  // files 32768 on have negative FileRefs
constexpr int kOtherAreaFiles = 3000;

TEST(KeywordModelTest, PagesOfJoinedKeywordsOnALargeBaseListTheModelsFiles) {
  std::mt19937 random(20270104);
  const auto describe = [&random]() {
    std::string description;
    for (const auto& [word, perMille] : kSpreadWords) {
      if (static_cast<int>(random() % 1000) < perMille) description += std::string(word) + " ";
    }
    // One of 200 keys under one prefix, whose files a walk meets rising and falling.
    char key[8];
    std::snprintf(key, sizeof key, "zq%03u", static_cast<unsigned>(random() % 200));
    return description + key;
  };
  KeywordModel::Descriptions descriptions;
  const auto fill = [&](mkbbs::AreaSpec& area, int number, int files) {
    for (int i = 0; i < files; ++i) {
      const std::string description = describe();
      area.files.push_back(testsupport::MakeFile(AreaFileName(number, i), description));
      const std::uint32_t fileRef = static_cast<std::uint32_t>(i) << 16 | number;
      descriptions[static_cast<std::int32_t>(fileRef)] = description;
    }
  };
  mkbbs::AreaSpec big;
  big.name = "big";
  big.downloadPath = "C:\\MAX\\FILE\\BIG";
  fill(big, 0, kBigAreaFiles);
  mkbbs::AreaSpec other;
  other.name = "other";
  other.downloadPath = "C:\\MAX\\FILE\\OTHER";
  fill(other, 1, kOtherAreaFiles);
  mkbbs::Bbs base;
  base.areas = {big, other};
  testsupport::BbsSite site(std::string(kConfig) + "MAXAREAFILES=40000\n");
  ASSERT_TRUE(site.WriteBase(base));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  const KeywordModel model(site.ReadIndex("lrasrch.idx"), std::move(descriptions));
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site.Environment(), site.root());

  const auto term = [](const char* text, char control, bool prefix = false) {
    return Term{text, control == '+', control == '-', prefix};
  };
  const auto phrase = [](const char* text, char control) {
    return Term{text, control == '+', control == '-', false, true};
  };
  const std::vector<std::vector<Term>> fixed = {
      // Whole required keywords: the first walk's count stands for the others'.
      {term("often", '+'), term("common", '+'), term("medium", '+')},
      // A rare word leaps far along a long run, and the other way round.
      {term("often", '+'), term("rare", '+')},
      {term("rare", '+'), term("sparse", ' '), term("common", '-')},
      // The keys after the first of a prefix walk start at their negative FileRefs.
      {term("alp", '+', true), term("often", '-')},
      {term("bet", ' ', true), term("alp", '+', true), term("common", '+')},
      // A hundred file names under one prefix, and a thousand: runs of one file each.
      {term("a00", '+', true), term("often", '+')},
      {term("b00", ' ', true), term("often", '-'), term("common", '-'), term("alp", '-', true)},
      // Phrases whose words join as required keywords: beside a rare word, walked through a
      // word of half the files, and of three words beside an excluded one.
      {phrase("often common", '+'), term("rare", '+')},
      {phrase("common medium", ' '), term("alpha", '-')},
      {phrase("often common medium", '+'), phrase("alpha alpine", ' ')},
  };
  for (const auto& terms : fixed) {
    for (const std::uint32_t page : {0u, 1u, 7u, 40u, 32767u}) {
      PageListsTheModelsFiles(server, model, terms, page, LargeBaseName);
    }
  }

  // Every page of prefix walks whose later keys start with negative FileRefs, or are files from
  // number 32768 on, tested against keywords looked up so often that their files are gathered:
  // their negative ones count too.
  const std::vector<std::vector<Term>> gatheredNegative = {
      {term("alpha", '-'), term("bet", '+', true)},
      {term("often", '-'), term("a32", '+', true)},
      {term("a32", ' ', true), term("common", '+')},
      {term("often", '-'), term("zq1", '+', true)},
      {term("zq0", ' ', true), term("common", '+'), term("alpha", '-')},
      // Phrases tested in those walks, excluded and required: their words' files are gathered
      // with their negative FileRefs, and their records are read across both areas.
      {phrase("often common", '-'), term("alp", '+', true)},
      {term("zq1", ' ', true), phrase("alpha alpine", '+')},
  };
  for (const auto& terms : gatheredNegative) {
    for (std::uint32_t page = 0;; ++page) {
      if (PageListsTheModelsFiles(server, model, terms, page, LargeBaseName)) break;
    }
  }

  const unsigned seed = RunSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  random.seed(seed);
  const std::vector<std::string> prefixes = {"a00", "a01", "a10", "b00", "b02",
                                             "alp", "bet", "zq0", "zq1"};
  for (int query = 0; query < 40; ++query) {
    std::vector<Term> terms(2 + random() % 4);
    for (Term& t : terms) {
      t.prefix = random() % 3 == 0;
      const std::size_t at = random() % std::size(kSpreadWords);
      t.phrase = !t.prefix && random() % 4 == 0 && at + 1 < std::size(kSpreadWords);
      if (t.prefix) {
        t.text = prefixes[random() % prefixes.size()];
      } else {
        t.text = kSpreadWords[at].first;
      }
      // Two neighbouring words, which a file's description holds in that order wherever it
      // holds both and none between them.
      if (t.phrase) t.text += std::string(" ") + kSpreadWords[at + 1].first;
      const int control = random() % 4;
      t.required = control < 2;
      t.excluded = control == 2;
    }
    const std::uint32_t page = random() % 2 == 0 ? random() % 3 : random() % 80;
    PageListsTheModelsFiles(server, model, terms, page, LargeBaseName);
  }
}

}  // namespace
