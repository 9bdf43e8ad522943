// Temporary files removed when a signal ends the process. The handler may only do what is safe in
// a signal handler: it reads fixed slots that the guards fill before they mark them used, unlinks
// each guarded file and raises the signal again, which the default action then carries out.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace platform {
namespace {

// A slot is taken by one guard at a time (kFilling while its path is copied in), and the handler
// reads the path of a slot only once it is kGuarded.
enum SlotState : int { kFree, kFilling, kGuarded };

struct GuardedFile {
  std::atomic<int> state{kFree};
  char hostPath[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

// Process-wide, as signals are: the handler has no other way to find the files.
GuardedFile guarded[RemovedOnSignal::kGuardedFiles];

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ};

void RemoveGuardedFiles(int signal) {
  for (GuardedFile& file : guarded) {
    if (file.state.load() == kGuarded) ::unlink(file.hostPath);
  }
  // The handler was reset to the default action on entry, and the signal is blocked until the
  // handler returns: it then ends the process as it would have without us.
  ::raise(signal);
}

// Installs the handler for the signals whose action is still the default.
void InstallHandlerNow() {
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

// Installs it once: a second install would find our own handler in place.
void InstallHandler() {
  // Process-wide, as signal actions are.
  static std::once_flag installed;
  std::call_once(installed, InstallHandlerNow);
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(FolderNames& names, std::string_view localPath) {
  const std::string host = ResolvePath(names, localPath);
  if (host.size() >= PATH_MAX) return;
  for (int i = 0; i < kGuardedFiles; ++i) {
    int free = kFree;
    if (!guarded[i].state.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(guarded[i].hostPath, host.c_str(), host.size() + 1);
    guarded[i].state.store(kGuarded);
    slot_ = i;
    InstallHandler();
    return;
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  if (slot_ >= 0) guarded[slot_].state.store(kFree);
}

}  // namespace platform
