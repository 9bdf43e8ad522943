// Several processes answering on one FastCGI listening socket. A resident program answers one
// request at a time, and one slow answer (a large download streamed, an archive read for its
// contents page) would hold every request behind it: with LISTORA_PROCESSES=N the process that
// the server or systemd started keeps N workers, each answering on the inherited socket, and
// starts a new one when one ends. It waits for its signals with them blocked, so that a signal
// that comes while it looks at its workers is not lost.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int kMostWorkers = 64;
// A worker that ends sooner than this after it started is started again only after this long,
// so that one that cannot start does not keep the machine busy.
constexpr int kQuickEndSeconds = 1;

// The keeper's lines go to standard error: it answers no request whose error stream they could
// take.
void Diagnose(const std::string& line) { StandardError()(line + '\n'); }

// The count LISTORA_PROCESSES asks for: 1 (no workers) when unset; a value that is not a whole
// number from 1 to kMostWorkers is said on standard error and taken as 1.
int WorkerCount() {
  const char* text = GetEnvironment("LISTORA_PROCESSES");
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  errno = 0;
  const long count = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || count < 1 || count > kMostWorkers) {
    Diagnose(ProgramName() + ": LISTORA_PROCESSES=" + text + " is not a number from 1 to " +
             std::to_string(kMostWorkers) + "; one process answers");
    return 1;
  }
  return static_cast<int>(count);
}

struct Worker {
  pid_t pid = -1;
  std::int64_t startedAt = 0;
};

// Forks a worker: 0 in the worker, whose signal mask is `workerMask` again; its pid in the
// keeper; -1 when no process could be made.
pid_t StartWorker(const sigset_t& workerMask) {
  const pid_t pid = ::fork();
  if (pid == 0) (void)::sigprocmask(SIG_SETMASK, &workerMask, nullptr);
  return pid;
}

void StopWorkers(const std::vector<Worker>& workers) {
  for (const Worker& worker : workers) {
    if (worker.pid > 0) (void)::kill(worker.pid, SIGTERM);
  }
  while (::wait(nullptr) > 0 || errno == EINTR) {
  }
}

// Reaps the workers that ended and starts one in place of each; returns true in a new worker.
bool ReplaceEndedWorkers(std::vector<Worker>& workers, const sigset_t& workerMask) {
  int status = 0;
  pid_t ended;
  while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
    for (Worker& worker : workers) {
      if (worker.pid != ended) continue;
      if (CurrentEpochSeconds() - worker.startedAt < kQuickEndSeconds) ::sleep(kQuickEndSeconds);
      Diagnose(ProgramName() + ": worker " + std::to_string(ended) +
               " ended; another takes its place");
      worker.pid = StartWorker(workerMask);
      if (worker.pid == 0) return true;
      if (worker.pid < 0)
        Diagnose(ProgramName() + ": no worker could be started: " + std::strerror(errno));
      worker.startedAt = CurrentEpochSeconds();
    }
  }
  return false;
}

}  // namespace

void SplitIntoWorkers() {
  const int count = WorkerCount();
  if (count <= 1) return;
  sigset_t kept, workerMask;
  sigemptyset(&kept);
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&kept, signal);
  // A server may have left children ignored, which would reap them unseen.
  (void)::signal(SIGCHLD, SIG_DFL);
  if (::sigprocmask(SIG_BLOCK, &kept, &workerMask) != 0) return;
  std::vector<Worker> workers(static_cast<std::size_t>(count));
  for (Worker& worker : workers) {
    worker.pid = StartWorker(workerMask);
    if (worker.pid == 0) return;
    if (worker.pid < 0) {
      Diagnose(ProgramName() + ": no worker could be started: " + std::strerror(errno));
      StopWorkers(workers);
      std::exit(EXIT_FAILURE);
    }
    worker.startedAt = CurrentEpochSeconds();
  }
  for (;;) {
    int signal = 0;
    if (::sigwait(&kept, &signal) != 0) continue;
    if (signal != SIGCHLD) break;
    if (ReplaceEndedWorkers(workers, workerMask)) return;
  }
  StopWorkers(workers);
  std::exit(EXIT_SUCCESS);
}

}  // namespace platform
