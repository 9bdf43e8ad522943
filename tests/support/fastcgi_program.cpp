#include "fastcgi_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

int ListeningSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = AddressOf(path);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// FastCGI 1.0: every record is an 8-byte header (version, type, request id and content length as
// big-endian 16-bit numbers, padding length, a reserved byte), then its content (at most 65535
// bytes) and its padding. A stream (the variables, the body, the answer) is a row of records of
// its type ended by an empty one.
constexpr unsigned char kVersion = 1;
constexpr unsigned char kBeginRequest = 1;
constexpr unsigned char kEndRequest = 3;
constexpr unsigned char kParams = 4;
constexpr unsigned char kStdin = 5;
constexpr unsigned char kStdout = 6;
constexpr unsigned char kStderr = 7;
constexpr unsigned int kRequestId = 1;
constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kLongestContent = 65535;
constexpr char kResponderRole[] = {0, 1, 0, 0, 0, 0, 0, 0};  // role 1, no flags: close after it

void AppendRecord(std::string& out, unsigned char type, std::string_view content) {
  const unsigned char header[kHeaderLength] = {
      kVersion, type, kRequestId >> 8, kRequestId & 0xFF,
      static_cast<unsigned char>(content.size() >> 8),
      static_cast<unsigned char>(content.size() & 0xFF), 0, 0};
  out.append(reinterpret_cast<const char*>(header), kHeaderLength);
  out.append(content);
}

std::string StreamRecords(unsigned char type, std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += kLongestContent) {
    AppendRecord(out, type, bytes.substr(at, kLongestContent));
  }
  AppendRecord(out, type, {});
  return out;
}

// A name's or value's length: one byte below 128, else four with the top bit set.
void AppendLength(std::string& out, std::size_t length) {
  if (length < 128) {
    out += static_cast<char>(length);
    return;
  }
  out += static_cast<char>(0x80 | (length >> 24));
  out += static_cast<char>(length >> 16 & 0xFF);
  out += static_cast<char>(length >> 8 & 0xFF);
  out += static_cast<char>(length & 0xFF);
}

std::string NameValuePairs(const std::map<std::string, std::string>& variables) {
  std::string pairs;
  for (const auto& [name, value] : variables) {
    AppendLength(pairs, name.size());
    AppendLength(pairs, value.size());
    pairs += name;
    pairs += value;
  }
  return pairs;
}

// What the client sends, cut where it hangs up in the middle of the request.
std::string RequestBytes(const RawRequest& request) {
  std::string bytes;
  AppendRecord(bytes, kBeginRequest, std::string_view(kResponderRole, sizeof kResponderRole));
  const std::string variables = StreamRecords(kParams, NameValuePairs(request.variables));
  if (request.hangUp == RawRequest::HangUp::kInVariables) {
    return bytes + variables.substr(0, variables.size() / 2);
  }
  bytes += variables;
  const std::string body = StreamRecords(kStdin, request.body);
  if (request.hangUp == RawRequest::HangUp::kInBody) return bytes + body.substr(0, body.size() / 2);
  return bytes + body;
}

// A connection to the program, which then neither blocks the client's sends nor its reads.
int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = AddressOf(path);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Takes the whole records at the front of `inbox` into the answer.
void TakeRecords(std::string& inbox, RawAnswer& answer) {
  while (inbox.size() >= kHeaderLength) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(inbox[i]); };
    const std::size_t length = byte(4) << 8 | byte(5);
    const std::size_t whole = kHeaderLength + length + byte(6);
    if (inbox.size() < whole) return;
    if (byte(1) == kStdout) answer.output.append(inbox, kHeaderLength, length);
    if (byte(1) == kStderr && length > 0) {
      if (answer.errors.empty()) answer.outputBeforeErrors = answer.output.size();
      answer.errors.append(inbox, kHeaderLength, length);
    }
    if (byte(1) == kEndRequest) answer.ended = true;
    inbox.erase(0, whole);
  }
}

// Sends `pending` while reading what comes back, both as the socket allows, so that neither side
// waits for the other; ends when the program ends the request or closes, or the client hangs up.
RawAnswer Converse(int fd, std::string pending, RawRequest::HangUp hangUp) {
  const bool hangsUpInRequest = hangUp == RawRequest::HangUp::kInVariables ||
                                hangUp == RawRequest::HangUp::kInBody;
  RawAnswer answer;
  std::string inbox;
  std::size_t sent = 0;
  while (!answer.ended) {
    if (hangsUpInRequest && sent == pending.size()) break;
    if (hangUp == RawRequest::HangUp::kAfterFirstBytes && !answer.output.empty()) break;
    pollfd ready{fd, static_cast<short>(POLLIN | (sent < pending.size() ? POLLOUT : 0)), 0};
    const int polled = poll(&ready, 1, FastCgiProgram::kAnswerSeconds * 1000);
    if (polled == 0) {
      answer.timedOut = true;
      break;
    }
    if (polled < 0) continue;  // a signal
    if (ready.revents & POLLOUT) {
      const ssize_t n = send(fd, pending.data() + sent, pending.size() - sent, MSG_NOSIGNAL);
      // A program that answered without reading the whole body may close: the rest goes unsent.
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) sent = pending.size();
    }
    if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[1 << 16];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n > 0) inbox.append(buffer, static_cast<std::size_t>(n));
      TakeRecords(inbox, answer);
    }
  }
  return answer;
}

}  // namespace

FastCgiProgram::FastCgiProgram(const std::string& program,
                               const std::map<std::string, std::string>& env,
                               const std::string& workDir)
    : socket_(dir_.path() + "/fcgi.sock") {
  const int listening = ListeningSocket(socket_);
  // What the process writes to its own standard error, kept apart from the request's error stream.
  const int errors = open((dir_.path() + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (listening >= 0 && errors >= 0) pid_ = fork();
  if (pid_ == 0) {
    dup2(listening, 0);
    close(listening);
    dup2(errors, 2);
    close(errors);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (listening >= 0) close(listening);
  if (errors >= 0) close(errors);
}

FastCgiProgram::~FastCgiProgram() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

bool FastCgiProgram::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

namespace {

// Only the request's own variables reach the program: its environment is its own.
std::vector<std::string> VariablesNotSent(const std::map<std::string, std::string>& variables) {
  std::vector<std::string> unset;
  for (const char* name : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH"}) {
    if (!variables.contains(name)) unset.emplace_back(name);
  }
  return unset;
}

}  // namespace

std::string FastCgiProgram::Answer(const std::map<std::string, std::string>& variables) const {
  return RunProgram("/usr/bin/cgi-fcgi", {"-bind", "-connect", socket_}, variables,
                    VariablesNotSent(variables))
      .output;
}

std::string FastCgiProgram::ErrorStream(const std::map<std::string, std::string>& variables) const {
  // cgi-fcgi writes the request's error stream to its standard error.
  return RunProgram("/bin/sh",
                    {"-c", "exec /usr/bin/cgi-fcgi -bind -connect \"$0\" 2>&1 >/dev/null", socket_},
                    variables, VariablesNotSent(variables))
      .output;
}

RawAnswer FastCgiProgram::Exchange(const RawRequest& request) const {
  // Made before connecting: libfcgi gives a connection two seconds for its first bytes.
  std::string bytes = RequestBytes(request);
  const int fd = Connect(socket_);
  if (fd < 0) return RawAnswer{};
  RawAnswer answer = Converse(fd, std::move(bytes), request.hangUp);
  close(fd);
  return answer;
}

int FastCgiProgram::HoldConnection() const { return Connect(socket_); }

std::vector<int> FastCgiProgram::Children() const {
  std::vector<int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold spaces and parentheses, so look after the last.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string state;
    int parent = 0;
    if (fields >> state >> parent && parent == pid_) children.push_back(std::stoi(name));
  }
  std::sort(children.begin(), children.end());
  return children;
}

std::string FastCgiProgram::Get(const std::string& query) const {
  return Answer({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}});
}

}  // namespace testsupport
