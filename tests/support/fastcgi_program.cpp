#include "fastcgi_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport {
namespace {

int ListeningSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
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

std::string FastCgiProgram::Get(const std::string& query) const {
  return Answer({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}});
}

}  // namespace testsupport
