// Standard output as the program uses it: every message is a printf-style
// format, nothing goes to standard error.
//
// When standard output is not a terminal it is fully buffered and flushed at
// exit, so a long progress display costs no system call per step. On a
// terminal every message reaches it at once, and progress writes are flushed
// when asked to or when 1/30 s has passed since the last flush. The bytes are
// the same either way.
#pragma once

#include <cstddef>
#include <cstdio>

#if defined(__GNUC__) || defined(__clang__)
#define ATLO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ATLO_PRINTF(fmt, args)
#endif

namespace platform {

// Sets up standard output: binary mode where the system translates line ends,
// buffering by whether it is a terminal. Call once before any output.
void ConsoleInit();

// Sends the console's output to `stream` instead of standard output, as a
// terminal would be treated when `is_terminal`. For tests; returns the stream
// in use before.
std::FILE* ConsoleRedirect(std::FILE* stream, bool is_terminal);

// Writes a message (one or more whole lines); on a terminal it is flushed at
// once, with any progress written before it.
void ConsolePrint(const char* format, ...) ATLO_PRINTF(1, 2);

// Writes `size` bytes of the progress line; see ConsoleProgressFlush.
void ConsoleProgress(const char* data, std::size_t size);

// On a terminal, flushes the progress written so far when `force` is set or
// 1/30 s has passed since the last flush. Does nothing otherwise.
void ConsoleProgressFlush(bool force);

}  // namespace platform
