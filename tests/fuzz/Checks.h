// The checks the fuzz targets make of a load and of a save; each aborts on
// a failure (see fuzzing::Check).
#pragma once

#include <atloconv/AtloImage.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

// `a` and `b` hold the same outcome of a load: the same status and, when
// that is "OK", the same picture, palette and font.
void CheckSameLoad(const atlo::CAtloImage& a, const atlo::CAtloImage& b);

// `bmp`, a successful save of `image`, has the size its header fields give
// for the picture.
void CheckBmpSizes(const atlo::CAtloImage& image, const std::vector<std::uint8_t>& bmp);

// `bmp` is what the reference renderer draws of `image`, and so is every
// scan line of every row layout with every kernel this processor has. Each
// layout and each kernel writes into poisoned memory, so that bytes one of
// them leaves unwritten cannot pass on an earlier one's. Costs some twenty
// saves.
void CheckAgainstReference(const atlo::CAtloImage& image, const std::vector<std::uint8_t>& bmp);

// The same for the scan lines of text row `row` alone: a row of any width
// meets every kernel's edges at the cost of about one save of that row.
void CheckRowAgainstReference(const atlo::CAtloImage& image, const std::vector<std::uint8_t>& bmp, std::size_t row);

// The caller's pixels (RenderPixels) of the `count` scan lines from `first`
// on, in both formats, are the reference renderer's.
void CheckPixels(const atlo::CAtloImage& image, std::size_t first, std::size_t count);

}  // namespace fuzzing
