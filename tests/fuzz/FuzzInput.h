// What the fuzz targets share: how an input chooses their options, and how a
// failed check is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzing {

// Byte `k` from the end of the input (0 is the last), or 0 when the input is
// shorter. The options come from the end and stay part of the input, so
// that a seed is still a whole Atlo file and its options mutate with it.
inline std::uint8_t OptionByte(const std::uint8_t* data, std::size_t size, std::size_t k) {
  return k < size ? data[size - 1 - k] : 0;
}

// A failed check is a finding: libFuzzer reports the abort with the input.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzzing
