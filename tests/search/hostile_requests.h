// The hostile requests that the search tests send, to a CGI process each or through one resident
// process: markup in every echoed parameter, extreme shapes (endless pairs, broken escapes, many
// prefix keywords, the last page) and random queries and bytes, each carrying the marker "zq"
// where it tries to slip markup into the page.
#pragma once

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace searchtest {

// Markup a request may try to slip into the page, each carrying the marker "zq".
inline const std::vector<std::string> kMarkup = {
    "<zq>", "\"zq=1", "'zq='", "%3Czq%3E", "%22zq%3D", "%3Cscript%3Ezq%3C/script%3E",
    "%22%3E%3Czq%20src=x%3E", "<zq%00>", "%26lt;zq"};

// Every markup in every parameter that a page echoes.
inline std::vector<std::string> MarkupQueries() {
  std::vector<std::string> queries;
  for (const std::string& markup : kMarkup) {
    queries.push_back("SearchStr=zip+" + markup);
    queries.push_back("Action=Find&DateStr=" + markup);
    queries.push_back("Action=Find&DateStr=" + markup + "&DateButton=" + markup);
    queries.push_back("Action=" + markup + "&SearchStr=" + markup + "&MultiPage=" + markup);
  }
  return queries;
}

inline std::vector<std::string> ExtremeQueries() {
  std::string manyPairs;
  for (int i = 0; i < 3000; ++i) manyPairs += "SearchStr=game&";
  std::string prefixes = "SearchStr=";
  for (int i = 0; i < 40; ++i) {
    prefixes += std::string("g") + static_cast<char>('a' + i % 26) + "m*+";
  }
  return {
      "",  "%",  "SearchStr=%", "SearchStr=zip%", "SearchStr=zip%4", "&&&&", "====",
      manyPairs, prefixes, prefixes + "&MultiPage=32767", "SearchStr=*+*+*&MultiPage=99999999",
      "SearchStr=" + std::string(5000, 'a'), "Action=Find&DateStr=" + std::string(5000, '9'),
      "SearchStr=%00zip", "SearchStr=game*&MultiPage=-99999999999",
  };
}

inline std::string RandomBytes(std::mt19937& random, std::size_t length) {
  std::string text;
  std::uniform_int_distribution<int> byte(1, 255);  // the environment holds no NUL
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(byte(random));
  return text;
}

inline std::string RandomQuery(std::mt19937& random) {
  static const char* const kNames[] = {"SearchStr", "DateStr", "Action", "DateButton",
                                       "MultiPage", "searchstr", "x"};
  static const char* const kValues[] = {"Find", "Week", "Month", "Search", "zip*", "-", "%",
                                        "%4", "999999999999", "-32769", "=", "&", "\"", "game"};
  std::string query;
  const int pairs = std::uniform_int_distribution<int>(0, 12)(random);
  for (int i = 0; i < pairs; ++i) {
    if (i > 0) query += '&';
    query += kNames[random() % std::size(kNames)];
    query += '=';
    switch (random() % 4) {
      case 0: query += kValues[random() % std::size(kValues)]; break;
      case 1: query += kMarkup[random() % kMarkup.size()]; break;
      case 2: query += RandomBytes(random, random() % 200); break;
      default: query += std::string(random() % 300, "ab*+-\" ;"[random() % 8]);
    }
  }
  return query;
}

// 60 random queries and 30 random byte strings.
inline std::vector<std::string> RandomQueries(std::mt19937& random) {
  std::vector<std::string> queries;
  for (int i = 0; i < 60; ++i) queries.push_back(RandomQuery(random));
  for (int i = 0; i < 30; ++i) queries.push_back(RandomBytes(random, random() % 4000));
  return queries;
}

}  // namespace searchtest
