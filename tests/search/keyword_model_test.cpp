// The keyword query beside a model of its rules, on a base where keywords are looked up hundreds
// of times per request (so that their files are gathered in one walk): for random queries of
// required, excluded and prefix keywords and phrases, every page lists exactly the model's files.
// The model reads the index's entries in order and follows the rules literally, one look-up per
// keyword and entry, including a prefix keyword's look-up, which counts the first entry at or
// after (keyword, file) when it carries the file under a key that begins with the keyword. A
// phrase is walked through its first looked-up word; a file holds it when every looked-up word
// has an entry for it and its description has the phrase's words one after the other, read from
// the model's own copy of the descriptions.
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
  // The entries in index order; keys compare without regard to case, so they are kept folded.
  // `descriptions` are those of area 0's files, by file number.
  KeywordModel(std::vector<testsupport::IndexEntry> entries, std::vector<std::string> descriptions)
      : entries_(std::move(entries)), descriptions_(std::move(descriptions)) {
    for (auto& entry : entries_) entry.first = Lower(entry.first);
  }

  // The file references of the page, in the order the page lists them.
  std::vector<std::int32_t> Page(const std::vector<Term>& terms, std::uint32_t page) const {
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
  // A phrase is walked through its first looked-up word, as a whole word.
  static Term Walked(const Term& term) {
    if (!term.phrase) return term;
    return {LookedUp(term).front(), term.required, term.excluded, false, false};
  }
  bool HoldsPhrase(const Term& term, std::int32_t fileRef) const {
    const std::vector<std::string> phrase = Words(term.text);
    const std::vector<std::string> text = Words(descriptions_.at(fileRef >> 16));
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
  std::vector<std::string> descriptions_;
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
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    area.files.push_back(testsupport::MakeFile(FileName(static_cast<int>(i)), descriptions[i]));
  }
  mkbbs::Bbs base;
  base.areas = {area};
  testsupport::BbsSite site(kConfig);
  ASSERT_TRUE(site.WriteBase(base));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  const KeywordModel model(site.ReadIndex("lrasrch.idx"), descriptions);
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

  const unsigned seed = std::random_device{}();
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

}  // namespace
