// The marks of a result row against a model that cuts every word of the text and asks each one:
// random texts of words in either case, with trailing dots, stop words, long words and every
// separator, at every place relative to the sixteen-byte groups the highlighter skips, and random
// search texts of whole words, prefixes, excluded words and phrases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/highlight.h"
#include "search/keyword_query.h"
#include "search/phrase.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"

namespace search {
namespace {

using Spans = std::vector<tmpl::TextSpan>;

bool SameKey(std::string_view key, std::string_view keyword, bool prefix) {
  if (prefix ? key.size() < keyword.size() : key.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(key[i])) !=
        std::tolower(static_cast<unsigned char>(keyword[i]))) {
      return false;
    }
  }
  return true;
}

bool ModelFinds(const KeywordTable& table, std::string_view key) {
  for (int k = 0; k < table.count; ++k) {
    const Keyword& keyword = table.slots[k];
    if ((keyword.flags & (kPhrase | kExcluded)) == 0 &&
        SameKey(key, keyword.text, keyword.flags & kPrefix)) {
      return true;
    }
  }
  return false;
}

// A name whole, or every word of a description in turn; the phrases' places; then sorted and
// joined.
Spans ModelMarks(const KeywordTable& table, std::string_view text, bool name) {
  Spans spans, words;
  CutWords(text, words);
  if (name) {
    if (ModelFinds(table, text)) return {{0, text.size()}};
  } else {
    for (const tmpl::TextSpan& word : words) {
      const std::string_view form = text.substr(word.begin, word.end - word.begin);
      const std::size_t length = btindex::IsIndexWord(form);
      if (length > 0 && ModelFinds(table, form.substr(0, length))) {
        spans.push_back({word.begin, word.begin + length});
      }
    }
  }
  for (int k = 0; k < table.count; ++k) {
    const Keyword& keyword = table.slots[k];
    if ((keyword.flags & kPhrase) && !(keyword.flags & kExcluded)) {
      AddPhraseSpans(text, words, ParsePhrase(keyword.text), spans);
    }
  }
  std::stable_sort(spans.begin(), spans.end(),
                   [](const auto& a, const auto& b) { return a.begin < b.begin; });
  Spans merged;
  for (const tmpl::TextSpan& span : spans) {
    if (!merged.empty() && span.begin < merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

std::string Shown(std::string_view text, const Spans& spans) {
  std::string shown;
  std::size_t at = 0;
  for (const tmpl::TextSpan& span : spans) {
    shown += std::string(text.substr(at, span.begin - at)) + "[" +
             std::string(text.substr(span.begin, span.end - span.begin)) + "]";
    at = span.end;
  }
  return shown + std::string(text.substr(at));
}

TEST(HighlighterTest, MarksWhatAWordByWordModelMarks) {
  const std::vector<std::string> vocabulary = {"zip",    "ZIP",       "Zip.",
                                               "zipper", "zip32",     "dos",
                                               "DOS.",   "shareware", "the",
                                               "and",    "for",       "z",
                                               "zi",     "q-zip",     "xzip",
                                               "lib",    "library",   "LIBS.",
                                               "a.b",    "...",       ".",
                                               "zip..",  "episode",   "Episode",
                                               "1995",   "vga",       "ziiiiiiiiiiiiiiiiiiiip",
                                               "liber",  "\xe9zip",   "zip\xe9"};
  const std::vector<std::string> separators = {" ", "  ", "\t", "\r\n", " \r\n "};
  const std::vector<std::string> keywords = {
      "zip",          "zip*",  "-zip",        "dos",         "+dos",
      "lib*",         "-lib*", "\"zip dos\"", "\"dos zip\"", "vga",
      "z*",           "the",   "zipper",      "episode",     "\"shareware episode\"",
      "-\"zip dos\"", "zip.",  "li*",         "\"zip zip\"", "\"the zip\""};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  for (int round = 0; round < 3000; ++round) {
    std::string search;
    for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) search += pick(keywords) + " ";
    KeywordTable table;
    ParseSearchText(search.c_str(), table);
    Highlighter highlighter(table);
    // Texts from empty to past several groups, with a first word at any offset.
    std::string text(random() % 20, ' ');
    for (int w = static_cast<int>(random() % 40); w > 0; --w) {
      text += pick(vocabulary) + pick(separators);
    }
    if (random() % 2) text.resize(text.size() - random() % (text.size() + 1));
    const Spans marked = [&] {
      const auto spans = highlighter.MarkDescription(text);
      return Spans(spans.begin(), spans.end());
    }();
    ASSERT_EQ(Shown(text, marked), Shown(text, ModelMarks(table, text, false)))
        << "search text: " << search;
    const std::string name = pick(vocabulary).substr(0, 12);
    const auto nameSpans = highlighter.MarkName(name);
    ASSERT_EQ(Shown(name, Spans(nameSpans.begin(), nameSpans.end())),
              Shown(name, ModelMarks(table, name, true)))
        << "search text: " << search;
  }
}

}  // namespace
}  // namespace search
