#include "common/os/Startup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace atloconv::common::os {

namespace {

// Set once by PrepareProcess, before any handler is installed.
InterruptionCleanup g_cleanup = nullptr;

// Faults of the program itself.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};

// The other signals whose default action ends the process, bar SIGKILL and
// SIGSTOP, and SIGPIPE and SIGXFSZ, which the program ignores. Real-time
// signals are added at run time.
constexpr int kEnding[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPROF, SIGVTALRM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

sigset_t g_handled;  // every signal the handler handles
thread_local sigset_t t_before_hold;

// A stack of its own for the handler, so that a stack overflow (SIGSEGV)
// still cleans up.
alignas(16) char g_handler_stack[64 * 1024];

extern "C" void OnFatalSignal(int sig) {
  if (g_cleanup != nullptr) g_cleanup();
  // End as the signal itself would have ended the process, so the shell
  // sees the usual status (and a fault its core dump).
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

template <typename Each>
void ForEachEnding(Each each) {
  for (int sig : kEnding) each(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
#endif
}

}  // namespace

void PrepareProcess(InterruptionCleanup cleanup) {
  g_cleanup = cleanup;
  OpenIfClosed(STDIN_FILENO, O_RDONLY);
  OpenIfClosed(STDOUT_FILENO, O_WRONLY);
  OpenIfClosed(STDERR_FILENO, O_WRONLY);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);

  sigemptyset(&g_handled);
  ForEachEnding([](int sig) { sigaddset(&g_handled, sig); });
  for (int sig : kFaults) sigaddset(&g_handled, sig);

  stack_t stack{};
  stack.ss_sp = g_handler_stack;
  stack.ss_size = sizeof g_handler_stack;
  const bool own_stack = sigaltstack(&stack, nullptr) == 0;

  struct sigaction handler {};
  handler.sa_handler = OnFatalSignal;
  handler.sa_mask = g_handled;  // one cleanup at a time
  handler.sa_flags = own_stack ? SA_ONSTACK : 0;
  const auto install = [&handler](int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    sigaction(sig, &handler, nullptr);
  };
  ForEachEnding(install);
  for (int sig : kFaults) install(sig);
}

// The faults too: one sent from outside (kill -SEGV) is then held like the
// rest, and a real one, which the system delivers held or not, ends the
// process at once, as it would with no handler.
void HoldInterruptions() noexcept { pthread_sigmask(SIG_BLOCK, &g_handled, &t_before_hold); }

void ReleaseInterruptions() noexcept { pthread_sigmask(SIG_SETMASK, &t_before_hold, nullptr); }

void PauseFromSignal() noexcept {
  struct timespec pause {
    0, 1000000
  };
  (void)nanosleep(&pause, nullptr);
}

void WaitForEnd() noexcept {
  struct timespec pause {
    1, 0
  };
  (void)nanosleep(&pause, nullptr);
}

void WriteStandardStreamFromSignal(int stream, const char* data, std::size_t size) noexcept {
  if (size == 0) return;
  // A pipe whose reader has stopped reading must not keep the process from
  // ending: what does not fit now is dropped.
  const int flags = ::fcntl(stream, F_GETFL);
  const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (blocking) (void)::fcntl(stream, F_SETFL, flags | O_NONBLOCK);
  while (size != 0) {
    const ssize_t n = ::write(stream, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  if (blocking) (void)::fcntl(stream, F_SETFL, flags);
}

}  // namespace atloconv::common::os
