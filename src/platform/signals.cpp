// Temporary files removed when a signal ends the process. The handler may only do what is safe in
// a signal handler: it reads fixed slots that the guards fill before they mark them used, unlinks
// each guarded file and raises the signal again, which the default action then carries out.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

struct GuardedFile {
  std::atomic<bool> used{false};
  char hostPath[PATH_MAX] = {};
};

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flags");

// Process-wide, as signals are: the handler has no other way to find the files.
GuardedFile guarded[RemovedOnSignal::kGuardedFiles];

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ};

void RemoveGuardedFiles(int signal) {
  for (GuardedFile& file : guarded) {
    if (file.used.load()) ::unlink(file.hostPath);
  }
  // The handler was reset to the default action on entry, and the signal is blocked until the
  // handler returns: it then ends the process as it would have without us.
  ::raise(signal);
}

// Installs the handler once, for the signals whose action is still the default.
void InstallHandler() {
  // Process-wide, as signal actions are: a second install would find our own handler in place.
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : kSignals) {
    struct sigaction current;
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveGuardedFiles;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    (void)::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(FolderNames& names, std::string_view localPath) {
  const std::string host = ResolvePath(names, localPath);
  if (host.size() >= PATH_MAX) return;
  for (int i = 0; i < kGuardedFiles; ++i) {
    if (guarded[i].used.load()) continue;
    std::memcpy(guarded[i].hostPath, host.c_str(), host.size() + 1);
    guarded[i].used.store(true);
    slot_ = i;
    InstallHandler();
    return;
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  if (slot_ >= 0) guarded[slot_].used.store(false);
}

}  // namespace platform
