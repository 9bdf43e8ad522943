#include "fastcgi_program.h"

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
  if (listening < 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(listening, 0);
    close(listening);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(listening);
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

std::string FastCgiProgram::Answer(const std::map<std::string, std::string>& variables) const {
  // Only the request's own variables reach the program: its environment is its own.
  std::vector<std::string> unset;
  for (const char* name : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH"}) {
    if (!variables.contains(name)) unset.emplace_back(name);
  }
  return RunProgram("/usr/bin/cgi-fcgi", {"-bind", "-connect", socket_}, variables, unset)
      .output;
}

std::string FastCgiProgram::Get(const std::string& query) const {
  return Answer({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}});
}

}  // namespace testsupport
