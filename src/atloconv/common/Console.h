// Standard output as the program uses it: every message is a printf-style
// format or plain bytes. Nothing goes to standard error, unless the run's BMP
// goes to the file standard output is (ConsoleLeaveStandardOutput): then the
// text goes there instead, or nowhere.
//
// When standard output is not a terminal it is fully buffered and written
// out at ConsoleFinish, so a long progress display costs no system call per
// step, and every byte of every progress step is kept.
//
// On a terminal (the console on Windows) everything written reaches it at
// once, but counter lines are paced: one is written only when 1/30 s or more
// has passed since progress was last written there. A counter line that is
// not written waits, and the next write of any kind replaces it: a stage text
// or blanking overwrites the whole line anyway, a message writes it first.
// What the screen shows at each refresh is what the full byte stream would
// show, for a small part of the bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

#if defined(__GNUC__) || defined(__clang__)
#define ATLO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ATLO_PRINTF(fmt, args)
#endif

namespace atloconv::common {

// The clock that paces counter lines on a terminal.
using ConsoleClock = std::chrono::steady_clock::time_point (*)();

// The least time between two progress writes to a terminal when the second
// is a counter line.
inline constexpr std::chrono::microseconds kCounterInterval{1000000 / 30};

// Sets up standard output: binary mode where the system translates line ends,
// buffering by whether it is a terminal. Call once before any output.
void ConsoleInit();

// Sends the console's output to `stream` instead of standard output, treated
// as a terminal when `is_terminal`, with counter lines paced by `clock`
// (steady_clock::now when null). Drops a waiting counter line. For tests;
// returns the stream in use before.
std::FILE* ConsoleRedirect(std::FILE* stream, bool is_terminal, ConsoleClock clock = nullptr);

// Writes a message (one or more whole lines); on a terminal a waiting counter
// line goes first and all is flushed at once.
void ConsolePrint(const char* format, ...) ATLO_PRINTF(1, 2);

// Writes the `size` bytes at `data` as a message, as ConsolePrint does.
// Allocates nothing.
void ConsoleWrite(const char* data, std::size_t size) noexcept;

// True when the console's text goes to a terminal (or a console on Windows),
// where file names are shown escaped (see ShownName.h).
bool ConsoleIsTerminal() noexcept;

// The run's BMP goes to the file standard output is, so not one more byte of
// text may go there: the text not yet written and all that follows go to
// standard error instead, in the same bytes and order (as to a terminal when
// standard error is one), or nowhere when standard error is closed or is that
// file too. Only while the console writes to standard output; once is enough.
void ConsoleLeaveStandardOutput() noexcept;

// Writes `size` bytes of progress that must be shown: a stage text or a
// blanking, each of which begins by blanking the line.
void ConsoleProgressText(const char* data, std::size_t size);

// Writes `size` bytes of a counter line, paced on a terminal (see above).
void ConsoleProgressCounter(const char* data, std::size_t size);

// Writes out everything still held (gathered progress, a waiting counter
// line) and flushes. Call before the process ends.
void ConsoleFinish();

// Writes out what ConsoleFinish would, straight to the standard stream the
// text goes to and without stdio: for a handler of a fatal signal (async-signal-safe), so that
// a log shows how far an interrupted run came.
void ConsoleFlushFromSignal() noexcept;

}  // namespace atloconv::common
