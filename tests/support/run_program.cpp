#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {
namespace {

// In the child: standard input and output from the two descriptors, the environment and working
// folder as asked, then the program; never returns.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env,
                              const std::vector<std::string>& unset, const std::string& workDir,
                              int inputFd, int outputFd) {
  dup2(outputFd, 1);
  close(outputFd);
  dup2(inputFd, 0);
  close(inputFd);
  // Removal comes before setting, so a name in both `unset` and `env` ends up set.
  for (const auto& name : unset) unsetenv(name.c_str());
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // execve does not search PATH, so `program` must be a path; `environ` already carries the
  // changes made above.
  execve(program.c_str(), argv.data(), environ);
  // _exit rather than exit, so that the child neither runs the parent's exit handlers nor flushes
  // its copied stdio buffers.
  _exit(127);
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::vector<std::string>& unset, const std::string& workDir,
                         const std::string& input) {
  // Standard input comes from an unlinked scratch file, so a large input never waits on a pipe.
  char inputPath[] = "/tmp/lrstdin-XXXXXX";
  int inputFd = mkstemp(inputPath);
  if (inputFd < 0) return {};
  unlink(inputPath);
  if (write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
      lseek(inputFd, 0, SEEK_SET) != 0) {
    close(inputFd);
    return {};
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    close(inputFd);
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    ExecProgram(program, args, env, unset, workDir, inputFd, pipeFds[1]);
  }
  close(pipeFds[1]);
  close(inputFd);
  ProgramResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.exitCode = ExitCode(status);
  result.peakMemoryKb = usage.ru_maxrss;
  return result;
}

StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::string& outputPath) {
  const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int input = open("/dev/null", O_RDONLY);
  const pid_t pid = fork();
  if (pid == 0) ExecProgram(program, args, env, {}, "", input, output);
  close(output);
  close(input);
  return StartedProgram(pid);
}

bool StartedProgram::Ended(int status) {
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) return false;
  ended_ = true;
  exitCode_ = ExitCode(status);
  return true;
}

int StartedProgram::Wait() {
  int status = 0;
  while (!ended_ && waitpid(pid_, &status, 0) == pid_ && !Ended(status)) {
  }
  return exitCode_;
}

bool StartedProgram::Finished() {
  int status = 0;
  return ended_ || (waitpid(pid_, &status, WNOHANG) == pid_ && Ended(status));
}

bool StartedProgram::Pause() {
  if (ended_) return false;
  kill(pid_, SIGSTOP);
  int status = 0;
  while (waitpid(pid_, &status, WUNTRACED) == pid_) {
    if (WIFSTOPPED(status)) return true;
    if (Ended(status)) return false;
  }
  return false;
}

void StartedProgram::Resume() { kill(pid_, SIGCONT); }

void StartedProgram::Signal(int signal) { kill(pid_, signal); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lrtest-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path_ = made != nullptr ? made : "";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The path is empty when mkdtemp failed, and then there is nothing to remove. The error_code
  // overload reports failures without throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path full = std::filesystem::path(path_) / name;
  // `name` may contain subfolders, which are made here.
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << bytes;
  return full.string();
}

std::string TempDir::Read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace testsupport
