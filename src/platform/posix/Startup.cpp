#include "platform/Startup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PendingOutputs.h"

namespace atloconv::platform {

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void OnInterruption(int sig) {
  atlo::platform::RemovePendingOutputs();
  // End as the signal itself would have ended the process, so the shell
  // sees the usual status.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  (void)raise(sig);
  _exit(128 + sig);  // only if the signal did not end the process
}

void OpenIfClosed(int fd, int flags) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  // The lowest free descriptor is `fd` itself, since those below it are open.
  const int opened = ::open("/dev/null", flags);
  if (opened >= 0 && opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
}

}  // namespace

void PrepareProcess() {
  OpenIfClosed(STDIN_FILENO, O_RDONLY);
  OpenIfClosed(STDOUT_FILENO, O_WRONLY);
  OpenIfClosed(STDERR_FILENO, O_WRONLY);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction handler {};
  handler.sa_handler = OnInterruption;
  sigemptyset(&handler.sa_mask);
  for (int sig : kInterruptions) sigaddset(&handler.sa_mask, sig);
  for (int sig : kInterruptions) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &handler, nullptr);
  }
}

}  // namespace atloconv::platform
