// A program run as a FastCGI server runs it: one process, started with a listening socket on its
// standard input, answering request after request. Each request is sent by cgi-fcgi (Debian's
// libfcgi-bin), which passes its environment as the request's variables and writes the response
// as the program wrote it, so that it compares byte for byte with the program's CGI answer, and
// what the program sent on the request's error stream to its own standard error. What cgi-fcgi
// cannot send (variables and bodies of any size, a client that hangs up) goes through Exchange,
// a minimal client of the tests' own that writes the FastCGI 1.0 records.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"

namespace testsupport {

// A request as Exchange sends it: its variables, its body (the STDIN records; CONTENT_LENGTH is
// the caller's to set or not) and where the client hangs up.
struct RawRequest {
  enum class HangUp {
    kNever,            // sends everything, reads the whole answer
    kInVariables,      // sends half of the variables' records, then closes
    kInBody,           // sends the variables and half of the body, then closes
    kAfterFirstBytes,  // sends everything, reads the first STDOUT record, then closes
  };
  std::map<std::string, std::string> variables;
  std::string body;
  HangUp hangUp = HangUp::kNever;
};

struct RawAnswer {
  std::string output;     // the STDOUT bytes received
  std::string errors;     // the STDERR bytes received
  std::size_t outputBeforeErrors = 0;  // STDOUT bytes that came before the first STDERR record
  bool ended = false;     // the END_REQUEST record arrived
  bool timedOut = false;  // the program took or gave nothing for kAnswerSeconds
};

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
  // One request over a connection of its own, sent and read record by record.
  RawAnswer Exchange(const RawRequest& request) const;
  // A connection that sends nothing and stays open until the caller closes the descriptor: the
  // process that takes it waits for a request that does not come. -1 when it cannot connect.
  int HoldConnection() const;
  // The processes whose parent is this one (its workers), in ascending order.
  std::vector<int> Children() const;

  // How long Exchange waits for the program to take or give the next bytes.
  static constexpr int kAnswerSeconds = 30;

 private:
  TempDir dir_;
  std::string socket_;
  int pid_ = -1;
};

}  // namespace testsupport
