// One picture in both of its forms, compressed and plain, for the reader's
// tests and the load benchmark.
#pragma once

#include <atloconv/AtloImage.h>

#include <algorithm>

#include "AtloBuilder.h"

namespace testing_support {

struct TwinFiles {
  Bytes compressed;
  Bytes plain;
};

// A `width` x `height` picture of runs of all four types in turn: run k of
// row r (counting from r) has 1 + (k x stride) % max_run cells, cut at the
// row's end (max_run at most 64). The plain form holds the same cells.
inline TwinFiles Twins(unsigned width, unsigned height, unsigned max_run, unsigned stride) {
  TwinFiles twins{AtloHeader(width, height, 16, atlo::FLAG_COMPRESSED), AtloHeader(width, height, 16, 0)};
  for (unsigned r = 0; r < height; ++r) {
    for (unsigned x = 0, k = r; x < width; ++k) {
      const unsigned n = std::min(1 + (k * stride) % max_run, width - x);
      const auto count = static_cast<std::uint8_t>(n - 1);
      const auto c = static_cast<std::uint8_t>(k);
      Bytes& z = twins.compressed;
      for (unsigned i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 3 + r);
        switch (k % 4) {
          case 0:  // RUN_LITERAL
            if (i == 0) z.push_back(count);
            Append(z, {v, c});
            Append(twins.plain, {v, c});
            break;
          case 1:  // RUN_CHAR
            if (i == 0) Append(z, {static_cast<std::uint8_t>(0x40 | count), c});
            z.push_back(v);
            Append(twins.plain, {c, v});
            break;
          case 2:  // RUN_ATTR
            if (i == 0) Append(z, {static_cast<std::uint8_t>(0x80 | count), c});
            z.push_back(v);
            Append(twins.plain, {v, c});
            break;
          default:  // RUN_BOTH
            if (i == 0) Append(z, {static_cast<std::uint8_t>(0xC0 | count), c, 0x5A});
            Append(twins.plain, {c, 0x5A});
            break;
        }
      }
      x += n;
    }
  }
  return twins;
}

}  // namespace testing_support
