#include "common/Console.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "common/os/StandardOutput.h"
#include "common/os/Startup.h"
#include "common/os/Terminal.h"

namespace atloconv::common {

// Console failures (a closed or full standard output, a reader that has
// left) never decide a run, so the results of the writes below are ignored
// on purpose.

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

TimePoint SteadyNow() { return std::chrono::steady_clock::now(); }

struct ConsoleState {
  std::FILE* stream = stdout;  // null once the text is dropped
  bool is_terminal = false;
  ConsoleClock clock = SteadyNow;
  bool wrote_progress = false;  // since the last redirect
  TimePoint last_progress{};
  // A counter line held back on a terminal. Counter lines are short; a
  // longer one is never held back.
  char waiting[512];
  std::size_t waiting_size = 0;
  // Output for a stream that is not a terminal, gathered here rather than in
  // stdio (which is then unbuffered): a large picture sends millions of
  // counter lines, and a plain copy costs a small part of an fwrite.
  char gathered[64 * 1024];
  std::size_t gathered_size = 0;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

// The state once ConsoleInit has made it, for a signal handler, which must
// not be the one to construct it.
std::atomic<ConsoleState*> g_state_for_signal{nullptr};

void WriteGathered(ConsoleState& state) {
  const std::size_t size = state.gathered_size;
  if (size == 0) return;
  state.gathered_size = 0;  // first, so that a signal handler cannot write it twice
  (void)std::fwrite(state.gathered, 1, size, state.stream);
}

void Gather(ConsoleState& state, const char* data, std::size_t size) {
  if (size > sizeof state.gathered - state.gathered_size) {
    WriteGathered(state);
    if (size > sizeof state.gathered) {
      (void)std::fwrite(data, 1, size, state.stream);
      return;
    }
  }
  std::memcpy(state.gathered + state.gathered_size, data, size);
  state.gathered_size += size;
}

void WriteWaiting(ConsoleState& state) {
  if (state.waiting_size == 0) return;
  (void)std::fwrite(state.waiting, 1, state.waiting_size, state.stream);
  state.waiting_size = 0;
}

void ProgressWritten(ConsoleState& state) {
  (void)std::fflush(state.stream);
  state.wrote_progress = true;
  state.last_progress = state.clock();
}

// Buffers `stream` as the console needs, before anything is written to it.
void SetBuffering(std::FILE* stream, bool is_terminal, char (&buffer)[64 * 1024]) {
  if (is_terminal) {
    // Explicit flushes; the library must not flush at every line end.
    (void)std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  } else {
    // Everything is gathered here already: a second buffer would only copy.
    (void)std::setvbuf(stream, nullptr, _IONBF, 0);
  }
}

}  // namespace

void ConsoleInit() {
  ConsoleState& state = State();
  g_state_for_signal.store(&state);
  state.stream = stdout;
  common::os::PrepareStandardOutput();
  state.is_terminal = common::os::StandardOutputIsTerminal();
  static char buffer[64 * 1024];
  SetBuffering(stdout, state.is_terminal, buffer);
}

void ConsoleLeaveStandardOutput() noexcept {
  ConsoleState& state = State();
  if (state.stream != stdout) return;
  if (!common::os::StandardErrorIsSeparate()) {
    state.waiting_size = 0;
    state.gathered_size = 0;
    state.stream = nullptr;
    return;
  }
  // A counter line held back for a terminal comes first on the new stream.
  // Nothing is gathered for a terminal, so this never writes.
  Gather(state, state.waiting, state.waiting_size);
  state.waiting_size = 0;
  (void)std::fflush(stdout);
  common::os::PrepareStandardError();
  state.is_terminal = common::os::StandardErrorIsTerminal();
  static char buffer[64 * 1024];
  SetBuffering(stderr, state.is_terminal, buffer);
  state.stream = stderr;
  state.wrote_progress = false;
  if (state.is_terminal) {
    WriteGathered(state);
    (void)std::fflush(state.stream);
  }
}

std::FILE* ConsoleRedirect(std::FILE* stream, bool is_terminal, ConsoleClock clock) {
  ConsoleState& state = State();
  WriteGathered(state);
  std::FILE* previous = state.stream;
  state.stream = stream;
  state.is_terminal = is_terminal;
  state.clock = clock != nullptr ? clock : SteadyNow;
  state.wrote_progress = false;
  state.waiting_size = 0;
  return previous;
}

void ConsolePrint(const char* format, ...) {
  ConsoleState& state = State();
  if (state.stream == nullptr) return;
  WriteWaiting(state);
  // A message of ordinary length joins the gathered output; a longer one (a
  // very long file name) goes out on its own after it.
  char text[2048];
  va_list args;
  va_start(args, format);
  const int size = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (size >= 0 && static_cast<std::size_t>(size) < sizeof text) {
    Gather(state, text, static_cast<std::size_t>(size));
  } else {
    WriteGathered(state);
    va_start(args, format);
    (void)std::vfprintf(state.stream, format, args);
    va_end(args);
  }
  if (state.is_terminal) {
    WriteGathered(state);
    (void)std::fflush(state.stream);
  }
}

void ConsoleWrite(const char* data, std::size_t size) noexcept {
  ConsoleState& state = State();
  if (state.stream == nullptr) return;
  WriteWaiting(state);
  Gather(state, data, size);
  if (state.is_terminal) {
    WriteGathered(state);
    (void)std::fflush(state.stream);
  }
}

bool ConsoleIsTerminal() noexcept { return State().is_terminal; }

void ConsoleProgressText(const char* data, std::size_t size) {
  ConsoleState& state = State();
  if (state.stream == nullptr) return;
  if (!state.is_terminal) {
    Gather(state, data, size);
    return;
  }
  state.waiting_size = 0;  // the text blanks the line it would have shown
  (void)std::fwrite(data, 1, size, state.stream);
  ProgressWritten(state);
}

void ConsoleProgressCounter(const char* data, std::size_t size) {
  ConsoleState& state = State();
  if (state.stream == nullptr) return;
  if (!state.is_terminal) {
    Gather(state, data, size);
    return;
  }
  if (state.wrote_progress && size <= sizeof state.waiting && state.clock() - state.last_progress < kCounterInterval) {
    std::memcpy(state.waiting, data, size);
    state.waiting_size = size;
    return;
  }
  state.waiting_size = 0;
  (void)std::fwrite(data, 1, size, state.stream);
  ProgressWritten(state);
}

void ConsoleFinish() {
  ConsoleState& state = State();
  if (state.stream == nullptr) return;
  WriteGathered(state);
  WriteWaiting(state);
  (void)std::fflush(state.stream);
}

void ConsoleFlushFromSignal() noexcept {
  const ConsoleState* state = g_state_for_signal.load();
  if (state == nullptr || (state->stream != stdout && state->stream != stderr)) return;
  const int stream = state->stream == stdout ? 1 : 2;
  common::os::WriteStandardStreamFromSignal(stream, state->gathered, state->gathered_size);
  common::os::WriteStandardStreamFromSignal(stream, state->waiting, state->waiting_size);
}

}  // namespace atloconv::common
