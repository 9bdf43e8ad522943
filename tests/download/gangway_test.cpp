// Whole requests answered by the real gangway binary over a small BBS: a published area with a
// deleted record, a name with a space and rows that name no plain file or a data file; a Sysop
// area; a CD-ROM area. Only the published rows answer 200, with their bytes; everything else
// answers the same 404, and no answer names a host path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>
#include <map>
#include <string>

#include "bbs_site.h"
#include "fastcgi_program.h"
#include "shared/maxbase/layout.h"
#include "mkbbs/writer.h"

namespace {

using testsupport::BbsSite;
using testsupport::MakeFile;
using testsupport::ProgramResult;

constexpr char kNotFound[] =
    "Status: 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\nNot found\n";

mkbbs::AreaSpec Area(const std::string& name, const std::string& access, const std::string& path,
                     std::vector<mkbbs::FileSpec> files) {
  mkbbs::AreaSpec area;
  area.name = name;
  area.access = access;
  area.downloadPath = path;
  area.description = name;
  area.files = std::move(files);
  return area;
}

class GangwayTest : public ::testing::Test {
 protected:
  GangwayTest() : site_("FILELINKPATH=/dl/\nMAPDRIVE=C:\\MAX\\FILE\\ /\n") {
    mkbbs::FileSpec deleted = MakeFile("DEL.ZIP", "gone");
    deleted.flags = maxbase::kFileDeleted;
    bbs_.areas = {
        Area("pub", "Normal", "C:\\MAX\\FILE\\PUB",
             {MakeFile("A.ZIP", "a"), deleted, MakeFile("HI FI.TXT", "spaced"),
              MakeFile("FILES.DAT", "a data file listed"), MakeFile("..", "no plain name"),
              MakeFile("NOTHERE.ZIP", "listed, not on disk")}),
        Area("sysop", "Sysop", "C:\\MAX\\FILE\\SYSOP", {MakeFile("SECRET.ZIP", "private")}),
        Area("cd", "Normal", "C:\\MAX\\FILE\\CD", {MakeFile("CD.ZIP", "on the CD-ROM")}),
    };
    bbs_.areas[2].attributes = maxbase::kAreaCdRom;
    Publish();
    const std::string pub = site_.root() + "/bbs/c/max/file/pub/";
    // Files that no record names.
    Put(pub + "GUESS.ZIP", "guessed");
    Put(pub + "A.ZIP.Tmp", "temporary");
  }

  void Publish() {
    ASSERT_TRUE(site_.WriteBase(bbs_));
    for (mkbbs::AreaSpec area : bbs_.areas) {
      // Every listed file is on disk but these: the database's own FILES.DAT stays itself.
      std::erase_if(area.files, [](const mkbbs::FileSpec& file) {
        return file.name == ".." || file.name == "NOTHERE.ZIP" || file.name == "FILES.DAT";
      });
      ASSERT_EQ(mkbbs::WritePlaceholders(bbs_, area, site_.root() + "/bbs"), 0);
    }
  }

  void Put(const std::string& path, const std::string& bytes) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  std::string Bytes(const std::string& relative) const {
    std::string bytes;
    if (FILE* file = std::fopen((site_.root() + "/bbs/c/max/file/" + relative).c_str(), "rb")) {
      char block[4096];
      for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
        bytes.append(block, n);
      }
      std::fclose(file);
    }
    return bytes;
  }

  ProgramResult Get(const std::string& uri, const std::string& method = "GET",
                    const std::map<std::string, std::string>& extra = {}) const {
    std::map<std::string, std::string> env = site_.Environment();
    env["REQUEST_METHOD"] = method;
    env["REQUEST_URI"] = uri;
    for (const auto& [name, value] : extra) env[name] = value;
    return testsupport::RunProgram(GANGWAY_PROGRAM, {}, env, {"LISTORA_HANDOFF"}, site_.root());
  }

  struct LoggedAnswer {
    int exitCode;
    std::string output, errors;
  };
  // A GET whose standard error (the server's error log) is kept too.
  LoggedAnswer GetLogged(const std::string& uri) const {
    std::map<std::string, std::string> env = site_.Environment();
    env["REQUEST_METHOD"] = "GET";
    env["REQUEST_URI"] = uri;
    env["LR_ERRORS"] = site_.root() + "/errors.txt";
    const ProgramResult answer = testsupport::RunProgram(
        "/bin/sh", {"-c", "exec \"$0\" 2>\"$LR_ERRORS\"", GANGWAY_PROGRAM}, env,
        {"LISTORA_HANDOFF"}, site_.root());
    std::ifstream in(site_.root() + "/errors.txt", std::ios::binary);
    std::ostringstream errors;
    errors << in.rdbuf();
    return {answer.exitCode, answer.output, errors.str()};
  }

  BbsSite site_;
  mkbbs::Bbs bbs_;
};

TEST_F(GangwayTest, ServesTheListedFilesWithTheirBytes) {
  for (const auto& [uri, file, type] :
       {std::tuple{"/dl/pub/A.ZIP", "pub/A.ZIP", "application/zip"},
        std::tuple{"/dl/pub/HI%20FI.TXT", "pub/HI FI.TXT", "text/plain"},
        std::tuple{"/dl/pub/A.ZIP?from=feed", "pub/A.ZIP", "application/zip"}}) {
    const ProgramResult answer = Get(uri);
    const std::string bytes = Bytes(file);
    ASSERT_FALSE(bytes.empty()) << file;
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_TRUE(answer.output.starts_with(std::string("Content-Type: ") + type + "\r\n"))
        << answer.output;
    EXPECT_NE(answer.output.find("\r\nLast-Modified: "), std::string::npos);
    EXPECT_TRUE(answer.output.ends_with("Content-Length: " + std::to_string(bytes.size()) +
                                       "\r\n\r\n" + bytes))
        << answer.output;
  }
  const ProgramResult head = Get("/dl/pub/A.ZIP", "HEAD");
  EXPECT_TRUE(head.output.ends_with("Content-Length: " + std::to_string(Bytes("pub/A.ZIP").size()) +
                                    "\r\n\r\n"))
      << head.output;
}

TEST_F(GangwayTest, AnswersNotFoundForEverythingThePagesDoNotLink) {
  const char* const refused[] = {
      "/dl/sysop/SECRET.ZIP",           // an area below LISTPRIVBELOW's level
      "/dl/cd/CD.ZIP",                  // a CD-ROM area while INCLUDECDROM is off
      "/dl/pub/DEL.ZIP",                // a deleted record; its file is still there
      "/dl/pub/GUESS.ZIP",              // a file no record names
      "/dl/pub/FILES.DAT",              // listed, but a data file
      "/dl/pub/FILES.IDX",
      "/dl/pub/..",                     // a stored name that is no plain name
      "/dl/pub/%2e%2e",
      "/dl/pub/NOTHERE.ZIP",            // listed, not on disk
      "/dl/pub/A.ZIP.Tmp",
      "/dl/pub/a.zip",                  // the link's exact bytes only
      "/dl/pub/../sysop/SECRET.ZIP",
      "/dl/pub/%2e%2e/sysop/SECRET.ZIP",
      "/dl/pub/%252e%252e/sysop/SECRET.ZIP",
      "/dl/pub/..%5csysop%5cSECRET.ZIP",
      "/dl/pub/..%2fsysop%2fSECRET.ZIP",
      "/dl/pub/A.ZIP%00",
      "/dl/pub/A.ZIP%00.txt",
      "/dl/pub/A.ZIP%zz",
      "/dl/pub/A.ZIP/",
      "/dl/pub/",
      "/dl/",
      "/FAREA.dat",
      "",
  };
  for (const char* uri : refused) {
    const ProgramResult answer = Get(uri);
    EXPECT_EQ(answer.exitCode, 0) << uri;
    EXPECT_EQ(answer.output, kNotFound) << uri;
  }
  EXPECT_EQ(Get("/dl/pub/A.ZIP", "POST").output, kNotFound);
  EXPECT_EQ(Get("/dl/pub/GUESS.ZIP", "HEAD").output,
            "Status: 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n");
}

TEST_F(GangwayTest, HandsTheFileToTheServerAsConfigured) {
  const std::string host = site_.root() + "/bbs/c/max/file/pub/A.ZIP";
  const ProgramResult sendfile = Get("/dl/pub/A.ZIP", "GET", {{"LISTORA_HANDOFF", "X-Sendfile"}});
  EXPECT_TRUE(sendfile.output.ends_with("\r\nX-Sendfile: " + host + "\r\n\r\n"))
      << sendfile.output;
  const ProgramResult accel =
      Get("/dl/pub/HI%20FI.TXT", "GET", {{"LISTORA_HANDOFF", "X-Accel-Redirect:/.bbs/"}});
  EXPECT_TRUE(accel.output.ends_with("\r\nX-Accel-Redirect: /.bbs" + site_.root() +
                                     "/bbs/c/max/file/pub/HI%20FI.TXT\r\n\r\n"))
      << accel.output;
  EXPECT_TRUE(accel.output.starts_with("Content-Type: text/plain\r\n"));
  // A value gangway does not know streams.
  const ProgramResult unknown = Get("/dl/pub/A.ZIP", "GET", {{"LISTORA_HANDOFF", "sendfile"}});
  EXPECT_TRUE(unknown.output.ends_with(Bytes("pub/A.ZIP"))) << unknown.output;
}

// One resident process behind several web servers: each request may name its hand-off (a
// FastCGI parameter of the server's configuration); without one, the process's own setting
// stands.
TEST_F(GangwayTest, EachRequestMayNameItsHandOff) {
  const std::string host = site_.root() + "/bbs/c/max/file/pub/A.ZIP";
  const std::string sendfile = "\r\nX-Sendfile: " + host + "\r\n\r\n";
  const std::string accel = "\r\nX-Accel-Redirect: /.bbs" + host + "\r\n\r\n";
  const std::string streamed = Bytes("pub/A.ZIP");
  const struct {
    const char* processSetting;  // nullptr: none
    const char* requestSetting;  // nullptr: the request names none
    std::string answerEnd;
  } cases[] = {
      {nullptr, "X-Sendfile", sendfile},
      {nullptr, "X-Accel-Redirect:/.bbs", accel},
      {nullptr, nullptr, streamed},
      {"X-Sendfile", nullptr, sendfile},
      {"X-Sendfile", "stream", streamed},
      {"X-Sendfile", "", streamed},
      {"X-Accel-Redirect:/.bbs", "X-Sendfile", sendfile},
      {"X-Sendfile", "sendfile", streamed},  // a value gangway does not know streams
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env = site_.Environment();
    if (c.processSetting != nullptr) env["LISTORA_HANDOFF"] = c.processSetting;
    testsupport::FastCgiProgram server(GANGWAY_PROGRAM, env, site_.root());
    std::map<std::string, std::string> request = {{"REQUEST_METHOD", "GET"},
                                                  {"REQUEST_URI", "/dl/pub/A.ZIP"}};
    if (c.requestSetting != nullptr) request["LISTORA_HANDOFF"] = c.requestSetting;
    for (int round = 0; round < 2; ++round) {  // nothing of one request stays for the next
      const std::string answer = server.Answer(request);
      EXPECT_TRUE(answer.ends_with(c.answerEnd))
          << (c.processSetting ? c.processSetting : "-") << " / "
          << (c.requestSetting ? c.requestSetting : "-") << ": " << answer;
    }
    if (c.requestSetting != nullptr && std::string(c.requestSetting) == "sendfile") {
      EXPECT_NE(server.ErrorStream(request).find("LISTORA_HANDOFF=sendfile is none of"),
                std::string::npos);
    }
    EXPECT_TRUE(server.Running());
  }
}

// A resident gangway sends a refusal's reason before the answer it explains, so that a server
// has logged it by the time the visitor has the answer.
TEST_F(GangwayTest, AResidentRefusalSendsItsReasonBeforeItsAnswer) {
  testsupport::FastCgiProgram server(GANGWAY_PROGRAM, site_.Environment(), site_.root());
  testsupport::RawRequest request;
  request.variables = {{"REQUEST_METHOD", "GET"}, {"REQUEST_URI", "/dl/pub/GUESS.ZIP"}};
  const testsupport::RawAnswer answer = server.Exchange(request);
  EXPECT_TRUE(answer.ended);
  EXPECT_EQ(answer.output, kNotFound);
  EXPECT_NE(answer.errors.find("404 GET /dl/pub/GUESS.ZIP: "), std::string::npos) << answer.errors;
  EXPECT_EQ(answer.outputBeforeErrors, 0u);
}

// Areas and privileges change with the BBS: the next request follows the file base as the next
// run of listora publishes it, with nothing to reload.
TEST_F(GangwayTest, FollowsTheAreaFileOfTheMoment) {
  EXPECT_EQ(Get("/dl/sysop/SECRET.ZIP").output, kNotFound);
  bbs_.areas[1].access = "Normal";
  bbs_.areas[0].access = "Sysop";
  Publish();
  EXPECT_TRUE(Get("/dl/sysop/SECRET.ZIP").output.ends_with(Bytes("sysop/SECRET.ZIP")));
  EXPECT_EQ(Get("/dl/pub/A.ZIP").output, kNotFound);
}

// A streamed file of 150000 bytes that repeat only every 251, changed at a known moment, and the
// requests that ask for parts of it, each with its whole answer.
class GangwayRangeTest : public GangwayTest {
 protected:
  static constexpr std::size_t kSize = 150000;
  static constexpr char kModified[] = "Sun, 10 Mar 2024 12:00:00 GMT";

  struct Request {
    std::string method, range, ifRange;
    std::string answer;
  };

  void SetUp() override {
    for (std::size_t i = 0; i < kSize; ++i) bytes_ += static_cast<char>(i % 251);
    const std::string path = site_.root() + "/bbs/c/max/file/pub/A.ZIP";
    Put(path, bytes_);
    using namespace std::chrono;
    std::filesystem::last_write_time(
        path, file_clock::from_sys(sys_seconds{sys_days{year{2024} / 3 / 10} + hours{12}}));
  }

  std::string Header() const {
    return std::string("Content-Type: application/zip\r\nX-Content-Type-Options: nosniff\r\n"
                       "Last-Modified: ") + kModified + "\r\nAccept-Ranges: bytes\r\n";
  }
  std::string Whole(bool withBody = true) const {
    return Header() + "Content-Length: 150000\r\n\r\n" + (withBody ? bytes_ : "");
  }
  std::string Part(std::size_t first, std::size_t last, bool withBody = true) const {
    return "Status: 206 Partial Content\r\n" + Header() + "Content-Range: bytes " +
           std::to_string(first) + "-" + std::to_string(last) + "/150000\r\nContent-Length: " +
           std::to_string(last - first + 1) + "\r\n\r\n" +
           (withBody ? bytes_.substr(first, last - first + 1) : "");
  }
  static std::string Past() {
    return "Status: 416 Range Not Satisfiable\r\nContent-Range: bytes */150000\r\n"
           "Content-Length: 0\r\n\r\n";
  }

  std::vector<Request> Requests() const {
    return {
        {"GET", "", "", Whole()},
        {"GET", "bytes=0-9", "", Part(0, 9)},
        {"GET", "bytes=70000-", "", Part(70000, 149999)},
        {"GET", "bytes=-100", "", Part(149900, 149999)},
        {"GET", "bytes=0-99999999999999999999999", "", Part(0, 149999)},
        {"GET", "bytes=150000-", "", Past()},
        {"GET", "bytes=-0", "", Past()},
        {"GET", "bytes=0-1,5-6", "", Whole()},  // ignored: several ranges
        {"GET", "bytes=5-2", "", Whole()},      // ignored: no range
        {"GET", "items=0-1", "", Whole()},      // ignored: another unit
        {"GET", "bytes=0-9", kModified, Part(0, 9)},
        {"GET", "bytes=0-9", "Sat, 09 Mar 2024 12:00:00 GMT", Whole()},
        {"GET", "bytes=0-9", "\"v1\"", Whole()},  // no ETag is sent, so none matches
        {"HEAD", "", "", Whole(false)},
        // Ranges are a GET's alone: a HEAD is answered as for the whole file.
        {"HEAD", "bytes=0-9", "", Whole(false)},
        {"HEAD", "bytes=150000-", "", Whole(false)},
    };
  }

  static std::map<std::string, std::string> Variables(const Request& request) {
    std::map<std::string, std::string> variables = {{"REQUEST_METHOD", request.method},
                                                    {"REQUEST_URI", "/dl/pub/A.ZIP"}};
    if (!request.range.empty()) variables["HTTP_RANGE"] = request.range;
    if (!request.ifRange.empty()) variables["HTTP_IF_RANGE"] = request.ifRange;
    return variables;
  }

  std::string bytes_;
};

TEST_F(GangwayRangeTest, StreamsTheOneRangeAskedFor) {
  for (const Request& request : Requests()) {
    const ProgramResult answer = Get("/dl/pub/A.ZIP", request.method, Variables(request));
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_EQ(answer.output, request.answer) << request.method << " " << request.range;
  }
  // A server that is handed the file answers the range itself.
  const ProgramResult handed =
      Get("/dl/pub/A.ZIP", "GET", {{"LISTORA_HANDOFF", "X-Sendfile"}, {"HTTP_RANGE", "bytes=0-9"}});
  const ProgramResult whole = Get("/dl/pub/A.ZIP", "GET", {{"LISTORA_HANDOFF", "X-Sendfile"}});
  EXPECT_EQ(handed.output, whole.output);
  EXPECT_TRUE(handed.output.starts_with("Content-Type: ")) << handed.output;
}

TEST_F(GangwayRangeTest, OneResidentProcessAnswersEachRangeAsACgiProcessDoes) {
  std::map<std::string, std::string> env = site_.Environment();
  env["LISTORA_HANDOFF"] = "stream";
  testsupport::FastCgiProgram server(GANGWAY_PROGRAM, env, site_.root());
  for (int round = 0; round < 2; ++round) {
    for (const Request& request : Requests()) {
      EXPECT_EQ(server.Answer(Variables(request)), request.answer)
          << request.method << " " << request.range;
    }
  }
  EXPECT_TRUE(server.Running());
}

// Whoever can write into an area's folder can put a link or a special file at a listed name. Only
// a regular file in the folder of a published area is served (a link from one published area to
// another too); anything else answers the same 404 at once, and the error log says which area,
// which file and why.
TEST_F(GangwayTest, ServesAListedNameOnlyWhereItLeadsToAFileOfAPublishedArea) {
  bbs_.areas[0].files.push_back(MakeFile("TWICE.ZIP", "B.ZIP of the other area, listed here"));
  for (const char* name : {"OUT.ZIP", "PRIVATE.ZIP", "PIPE.ZIP", "DEVICE.ZIP", "FOLDER.ZIP"}) {
    bbs_.areas[0].files.push_back(MakeFile(name, "not a file of a published area"));
  }
  bbs_.areas.push_back(Area("other", "Normal", "C:\\MAX\\FILE\\OTHER", {MakeFile("B.ZIP", "b")}));
  Publish();
  namespace fs = std::filesystem;
  const std::string files = site_.root() + "/bbs/c/max/file/";
  const std::string pub = files + "pub/";
  Put(site_.root() + "/outside.txt", "not for the web");
  const std::map<std::string, std::string> links = {
      {"TWICE.ZIP", "../other/B.ZIP"},
      {"OUT.ZIP", site_.root() + "/outside.txt"},
      {"PRIVATE.ZIP", "../sysop/SECRET.ZIP"},
      {"DEVICE.ZIP", "/dev/zero"}};
  for (const auto& [name, target] : links) {
    fs::remove(pub + name);
    fs::create_symlink(target, pub + name);
  }
  fs::remove(pub + "PIPE.ZIP");
  ASSERT_EQ(mkfifo((pub + "PIPE.ZIP").c_str(), 0644), 0);
  fs::remove(pub + "FOLDER.ZIP");
  fs::create_directory(pub + "FOLDER.ZIP");

  const LoggedAnswer twice = GetLogged("/dl/pub/TWICE.ZIP");
  EXPECT_TRUE(twice.output.ends_with("\r\n\r\n" + Bytes("other/B.ZIP"))) << twice.output;
  EXPECT_EQ(twice.errors, "");
  // The server is handed the file where it is, not the link.
  EXPECT_TRUE(Get("/dl/pub/TWICE.ZIP", "GET", {{"LISTORA_HANDOFF", "X-Sendfile"}})
                  .output.ends_with("\r\nX-Sendfile: " + files + "other/B.ZIP\r\n\r\n"));

  const struct {
    const char* name;
    std::string why;
  } refused[] = {
      {"OUT.ZIP", "which leads to " + site_.root() + "/outside.txt, outside the folders of the "
                  "published areas"},
      {"PRIVATE.ZIP", "which leads to " + files + "sysop/SECRET.ZIP, outside the folders of the "
                      "published areas"},
      {"PIPE.ZIP", "which leads to a named pipe (" + pub + "PIPE.ZIP)"},
      {"DEVICE.ZIP", "which leads to a device (" + pub + "DEVICE.ZIP)"},
      {"FOLDER.ZIP", "which leads to a folder (" + pub + "FOLDER.ZIP)"},
  };
  for (const auto& [name, why] : refused) {
    for (const std::string& uri : {"/dl/pub/" + std::string(name),
                                   "/dl/pub/" + std::string(name) + "?contents"}) {
      const LoggedAnswer answer = GetLogged(uri);
      EXPECT_EQ(answer.exitCode, 0) << uri;
      EXPECT_EQ(answer.output, kNotFound) << uri;
      EXPECT_EQ(answer.errors, "gangway: 404 GET " + uri + ": area Pub lists " + name + ", " +
                                   why + "\n")
          << uri;
    }
  }

  // A listed file made a link after publication is refused from the next request on.
  ASSERT_TRUE(Get("/dl/pub/A.ZIP").output.ends_with(Bytes("pub/A.ZIP")));
  fs::remove(pub + "A.ZIP");
  fs::create_symlink(site_.root() + "/outside.txt", pub + "A.ZIP");
  EXPECT_EQ(Get("/dl/pub/A.ZIP").output, kNotFound);
}

TEST_F(GangwayTest, WithoutConfigurationEveryAddressIsNotFound) {
  const ProgramResult answer = Get("/dl/pub/A.ZIP", "GET", {{"LISTORA_INI", "/nonexistent.ini"}});
  EXPECT_EQ(answer.exitCode, 1);
  EXPECT_EQ(answer.output, kNotFound);
}

}  // namespace
