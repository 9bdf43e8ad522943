// Download addresses decoded once, links made absolute, and the answer's own texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "download/address.h"
#include "download/listed_file.h"
#include "download/response.h"

namespace download {
namespace {

// DecodeAddress gives nullopt for a control byte, whether raw like the tab or escaped like %0a,
// and for a percent sign without two hex digits after it. It does not judge the path: %2e%2e comes
// out as two dots and %5c as a backslash. IsPlainFileName is what refuses such names.
TEST(DecodeAddressTest, DecodesOnceAndRefusesControlBytesAndBrokenEscapes) {
  struct Case {
    const char* raw;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"/dl/games/DOOM.ZIP", "/dl/games/DOOM.ZIP"},
      {"/dl/HI%20FI.TXT", "/dl/HI FI.TXT"},
      {"/dl/%2e%2e/x", "/dl/../x"},
      {"/dl/%252e%252e/x", "/dl/%2e%2e/x"},  // once: the result is not decoded again
      {"/dl/a%5cb", "/dl/a\\b"},
      {"/dl/%c9", "/dl/\xc9"},
      {"/dl/A.ZIP%00", std::nullopt},
      {"/dl/A.ZIP%0a", std::nullopt},
      {"/dl/A.ZIP%7F", std::nullopt},
      {"/dl/A\tB", std::nullopt},
      {"/dl/%zz", std::nullopt},
      {"/dl/%4", std::nullopt},
      {"/dl/%", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAddress(c.raw), c.decoded) << c.raw;
  EXPECT_EQ(RequestPath("/dl/A.ZIP?x=1#y"), "/dl/A.ZIP");
  // The cut is at whichever of ? and # comes first, so a question mark inside the fragment changes
  // nothing.
  EXPECT_EQ(RequestPath("/dl/A.ZIP#y?"), "/dl/A.ZIP");
}

// The second argument is the base for relative links. Its host is dropped and its path kept up to
// the last slash, so dl/ on /web/Index.Html gives /web/dl/. A base that is empty or itself
// relative leaves nothing to resolve against, hence nullopt.
TEST(AbsoluteLinkPathTest, TakesLinksAsABrowserOnThePagesWould) {
  EXPECT_EQ(AbsoluteLinkPath("/download/games/", "/files/"), "/download/games/");
  EXPECT_EQ(AbsoluteLinkPath("http://bbs.example.net/get/games/", ""), "/get/games/");
  EXPECT_EQ(AbsoluteLinkPath("https://bbs.example.net", ""), "/");
  EXPECT_EQ(AbsoluteLinkPath("//bbs.example.net/get/", ""), "/get/");
  EXPECT_EQ(AbsoluteLinkPath("dl/games/", "/files/"), "/files/dl/games/");
  EXPECT_EQ(AbsoluteLinkPath("dl/", "http://bbs.example.net/web/Index.Html"), "/web/dl/");
  EXPECT_EQ(AbsoluteLinkPath("dl/", ""), std::nullopt);
  EXPECT_EQ(AbsoluteLinkPath("dl/", "files/"), std::nullopt);
}

TEST(FileNameTest, OnlyPlainNames) {
  for (const char* name : {"DOOM.ZIP", "HI FI.TXT", "a", "..x", "\xc9.TXT"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
  for (const char* name : {"", ".", "..", "A/B", "A\\B", "C:X", "A\x01", "A\x7f"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

TEST(ResponseTextTest, DatesTypesHandoffsAndEscapes) {
  EXPECT_EQ(HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(HttpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
  EXPECT_STREQ(ContentTypeFor("DOOM.ZIP"), "application/zip");
  // The last extension decides, whatever its letter case.
  EXPECT_STREQ(ContentTypeFor("read.Me.TxT"), "text/plain");
  EXPECT_STREQ(ContentTypeFor("PAGE.HTML"), "application/octet-stream");
  EXPECT_STREQ(ContentTypeFor("NOEXT"), "application/octet-stream");
  EXPECT_EQ(EscapePath("/srv/bbs/A B%#?\xc9.ZIP"), "/srv/bbs/A%20B%25%23%3F%C9.ZIP");

  Handoff handoff;
  ASSERT_TRUE(ParseHandoff(nullptr, handoff));
  EXPECT_EQ(handoff.kind, HandoffKind::kStream);
  ASSERT_TRUE(ParseHandoff("x-sendfile", handoff));
  EXPECT_EQ(handoff.kind, HandoffKind::kSendfile);
  ASSERT_TRUE(ParseHandoff("X-Accel-Redirect:/.bbs-files/", handoff));
  EXPECT_EQ(handoff.kind, HandoffKind::kAccelRedirect);
  EXPECT_EQ(handoff.internalPrefix, "/.bbs-files");
  // The internal prefix has to start with a slash. After the refusals the kind is back at kStream,
  // although the handoff last held kAccelRedirect, so a failed parse leaves no stale choice
  // behind.
  EXPECT_FALSE(ParseHandoff("X-Accel-Redirect:files", handoff));
  EXPECT_FALSE(ParseHandoff("sendfile", handoff));
  EXPECT_EQ(handoff.kind, HandoffKind::kStream);
}

}  // namespace
}  // namespace download
