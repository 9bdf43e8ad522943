// A program run as a FastCGI server runs it: one process, started with a listening socket on its
// standard input, answering request after request. Each request is sent by cgi-fcgi (Debian's
// libfcgi-bin), which passes its environment as the request's variables and writes the response
// as the program wrote it, so that it compares byte for byte with the program's CGI answer, and
// what the program sent on the request's error stream to its own standard error.
#pragma once

#include <map>
#include <string>

#include "run_program.h"

namespace testsupport {

class FastCgiProgram {
 public:
  // Starts `program` with the current environment changed by `env`, in `workDir`.
  FastCgiProgram(const std::string& program, const std::map<std::string, std::string>& env,
                 const std::string& workDir);
  ~FastCgiProgram();
  FastCgiProgram(const FastCgiProgram&) = delete;
  FastCgiProgram& operator=(const FastCgiProgram&) = delete;

  // True while the process runs (it is waited for once it has ended).
  bool Running();
  int pid() const { return pid_; }
  // One request with these variables (REQUEST_METHOD, QUERY_STRING, ...): the whole response.
  std::string Answer(const std::map<std::string, std::string>& variables) const;
  // A GET request of `query`.
  std::string Get(const std::string& query) const;
  // One request with these variables: what the program sent on the request's error stream.
  std::string ErrorStream(const std::map<std::string, std::string>& variables) const;
  // Everything the process wrote to its own standard error so far.
  std::string ProcessErrors() const { return dir_.Read("stderr"); }

 private:
  TempDir dir_;
  std::string socket_;
  int pid_ = -1;
};

}  // namespace testsupport
