// The keyword query beside a model of its rules, on a base where keywords are looked up hundreds
// of times per request (so that their files are gathered in one walk): for random queries of
// required, excluded and prefix keywords, every page lists exactly the model's files. The model
// reads the index's entries in order and follows the rules literally, one look-up per keyword and
// entry, including a prefix keyword's look-up, which counts the first entry at or after
// (keyword, file) when it carries the file under a key that begins with the keyword.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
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
    "TEMPLATEFINDHDR=h\nTEMPLATEFINDITM=<hit %FILENAME%>\nTEMPLATEFINDFTR=z\n";

// Words that share their beginnings, so that prefixes reach several of them.
const std::vector<std::string> kWords = {"alpha", "alpine", "alps",  "beta",   "betamax", "bet",
                                         "gamma", "gambit", "delta", "deltas", "echo",    "echoes"};
constexpr int kFiles = 1500;

std::string FileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "N%04d.ZIP", number);
  return name;
}

struct Term {
  std::string text;
  bool required = false, excluded = false, prefix = false;
};

class KeywordModel {
 public:
  // The entries in index order; keys compare without regard to case, so they are kept folded.
  explicit KeywordModel(std::vector<testsupport::IndexEntry> entries)
      : entries_(std::move(entries)) {
    for (auto& entry : entries_) {
      for (char& c : entry.first) c = static_cast<char>(std::tolower((unsigned char)c));
    }
  }

  // The file references of the page, in the order the page lists them.
  std::vector<std::int32_t> Page(const std::vector<Term>& terms, std::uint32_t page) const {
    const std::uint32_t first = page * search::kResultsPerPage;
    std::uint32_t accepted = 0;
    std::vector<std::int32_t> results;
    for (std::size_t j = 0; j < terms.size(); ++j) {
      if (terms[j].excluded) continue;
      for (std::size_t at = Start(terms[j]); at < entries_.size(); ++at) {
        const auto& [key, fileRef] = entries_[at];
        if (!Matches(key, terms[j])) break;
        if (!Accepted(terms, j, key, fileRef)) continue;
        if (accepted >= first + search::kResultsPerPage) return Sorted(results);
        if (accepted >= first) results.push_back(fileRef);
        ++accepted;
      }
    }
    return Sorted(results);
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
    std::size_t at = 0;
    while (at < entries_.size() && (entries_[at].first < key ||
                                    (entries_[at].first == key && entries_[at].second < value))) {
      ++at;
    }
    return at;
  }
  std::size_t Start(const Term& term) const {
    const std::size_t at = LowerBound(term.text, INT64_MIN);
    return at < entries_.size() && Matches(entries_[at].first, term) ? at : entries_.size();
  }
  bool Present(const Term& term, const std::string& key, std::int32_t fileRef) const {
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
    return true;
  }

  std::vector<testsupport::IndexEntry> entries_;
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
    text += std::string(term.required   ? "%2B"
                        : term.excluded ? "-"
                                        : "") +
            term.text + (term.prefix ? "*" : "") + "+";
  }
  return text;
}

// Expects the server's page of the terms to list the model's files; true when that page is empty.
bool PageListsTheModelsFiles(testsupport::FastCgiProgram& server, const KeywordModel& model,
                             const std::vector<Term>& terms, std::uint32_t page) {
  std::vector<std::string> expected;
  for (std::int32_t fileRef : model.Page(terms, page)) {
    expected.push_back(FileName(static_cast<std::uint16_t>(fileRef >> 16)));
  }
  const std::string searchText = SearchText(terms);
  EXPECT_EQ(HitNames(server.Get("SearchStr=" + searchText + "&MultiPage=" + std::to_string(page))),
            expected)
      << searchText << " page " << page;
  return expected.empty();
}

TEST(KeywordModelTest, PagesOfManyLookedUpKeywordsListTheModelsFiles) {
  std::mt19937 random(20261217);
  mkbbs::AreaSpec area;
  area.name = "words";
  area.downloadPath = "C:\\MAX\\FILE\\WORDS";
  for (int i = 0; i < kFiles; ++i) {
    std::string description;
    for (const std::string& word : kWords) {
      if (random() % 3 == 0) description += word + " ";
    }
    area.files.push_back(testsupport::MakeFile(FileName(i), description + "x"));
  }
  mkbbs::Bbs base;
  base.areas = {area};
  testsupport::BbsSite site(kConfig);
  ASSERT_TRUE(site.WriteBase(base));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  const KeywordModel model(site.ReadIndex("lrasrch.idx"));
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

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  random.seed(seed);
  for (int query = 0; query < 60; ++query) {
    std::vector<Term> terms(2 + random() % 5);
    for (Term& term : terms) {
      const std::string& word = kWords[random() % kWords.size()];
      term.prefix = random() % 2 == 0;
      term.text = term.prefix ? word.substr(0, 3 + random() % (word.size() - 2)) : word;
      const int control = random() % 4;
      term.required = control < 2;
      term.excluded = control == 2;
    }
    PageListsTheModelsFiles(server, model, terms, random() % 3);
  }
}

}  // namespace
