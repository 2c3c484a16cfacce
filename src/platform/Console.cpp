/*
 * Sends console text to one shared stream and decides when it is flushed. ConsolePrint flushes a
 * terminal at once, while progress data waits for ConsoleProgressFlush, which limits the rate.
 * ConsoleInit must come before any output, since setvbuf has to precede other use of the stream.
 */
#include "platform/Console.h"

#include <chrono>
#include <cstdarg>

#include "platform/Terminal.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
// Integer division gives 33333 microseconds, so about 30 unforced flushes a second.
constexpr auto kFlushInterval = std::chrono::microseconds(1000000 / 30);

struct ConsoleState {
  std::FILE* stream = stdout;
  bool is_terminal = false;
  Clock::time_point last_flush{};
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

void Flush(ConsoleState& state) {
  std::fflush(state.stream);
  state.last_flush = Clock::now();
}

}  // namespace

void ConsoleInit() {
  ConsoleState& state = State();
  state.stream = stdout;
  PrepareStandardOutput();
  state.is_terminal = StandardOutputIsTerminal();
  // A terminal gets explicit flushes; either way the library must not flush
  // at every line end on its own.
  static char buffer[64 * 1024];
  // The buffer is static because stdout uses it until the program exits.
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

std::FILE* ConsoleRedirect(std::FILE* stream, bool is_terminal) {
  ConsoleState& state = State();
  std::FILE* previous = state.stream;
  state.stream = stream;
  state.is_terminal = is_terminal;
  // Forgets the previous stream's flush time, so it cannot delay the new stream's progress.
  state.last_flush = Clock::time_point{};
  return previous;
}

void ConsolePrint(const char* format, ...) {
  ConsoleState& state = State();
  va_list args;
  va_start(args, format);
  std::vfprintf(state.stream, format, args);
  va_end(args);
  if (state.is_terminal) Flush(state);
}

void ConsoleProgress(const char* data, std::size_t size) { std::fwrite(data, 1, size, State().stream); }

void ConsoleProgressFlush(bool force) {
  ConsoleState& state = State();
  // Even a forced flush does nothing here; the text stays buffered.
  if (!state.is_terminal) return;
  if (force || Clock::now() - state.last_flush >= kFlushInterval) Flush(state);
}

}  // namespace platform
