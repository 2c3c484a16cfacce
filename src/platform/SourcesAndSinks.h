// The byte sources and sinks under the buffered streams. Each operating
// system supplies the file kinds (see Files.h); tests and the fuzzer supply
// their own to feed bytes from memory or to inject failures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// An open input. Every failure throws FileError.
class ReadSource {
 public:
  virtual ~ReadSource() = default;  // closes if still open; reports nothing

  // Reads up to `size` bytes into `data`; returns how many were read, which
  // is 0 only at the end of the input.
  virtual std::size_t ReadSome(std::uint8_t* data, std::size_t size) = 0;
  // The length of the input in bytes (0 where it has none, such as a pipe).
  virtual std::uint64_t Length() = 0;
  // Closes the input; afterwards only destruction is allowed.
  virtual void Close() = 0;
};

// An output being written. Every failure throws FileError.
class WriteSink {
 public:
  // Gives up an output that was not committed: closes it, ignoring errors,
  // and removes what was written when that can be done without touching an
  // earlier file of the same name.
  virtual ~WriteSink() = default;

  // Stores all `size` bytes, or throws.
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Closes the output and puts it in place under its name; afterwards only
  // destruction is allowed.
  virtual void Commit() = 0;
};

}  // namespace platform
