// Runs a real program as the whole-program tests need it: chosen arguments, environment and
// working directory, standard input closed, standard output captured byte for byte.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
  int exitCode = -1;   // -1 when the program did not exit normally
  std::string output;  // everything written to standard output
  long peakMemoryKb = 0;  // the most memory (resident set) the program held at once
};

// Starts `program` with `args` (argv[1]...), the current environment changed by `env` and without
// the variables in `unset`, in `workDir` (empty: unchanged), with `input` as its standard input,
// and waits for it.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {},
                         const std::vector<std::string>& unset = {},
                         const std::string& workDir = "", const std::string& input = "");

// A program started by StartProgram and not yet waited for.
class StartedProgram {
 public:
  explicit StartedProgram(int pid) : pid_(pid) {}
  // Waits for the program to end: its exit code, or -1 (also when it was ended by a signal). Once
  // Finished has seen the end, the exit code it saw.
  int Wait();
  // True once the program has ended (it is waited for then, and Wait gives its exit code).
  bool Finished();
  // Stops the program (SIGSTOP) and waits until it has stopped: false when it ended instead.
  bool Pause();
  // Lets a paused program go on.
  void Resume();
  // Sends the program a signal (SIGTERM, for instance).
  void Signal(int signal);

 private:
  // Takes a status that waitpid reported; true when it says the program ended.
  bool Ended(int status);

  int pid_;
  bool ended_ = false;
  int exitCode_ = -1;
};

// Starts `program` as RunProgram does, with its standard output going to the file `outputPath`
// and no standard input, and returns without waiting.
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::string& outputPath);

// A fresh directory below the system's temporary directory, removed with everything in it when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const;  // returns the path
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testsupport
