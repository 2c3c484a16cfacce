// The PNG writer behind atlo::SavePng, open to any sink so that tests can
// inject failures.
#pragma once

#include <atloconv/AtloImage.h>

namespace atlo::formats {

// Does all that atlo::SavePng does, writing to `sink`.
bool SavePng(CAtloImage& image, WriteSink& sink, const CallOptions& options, int level) noexcept;

// What atlo::PngSize counts.
std::uint64_t CountPng(const CAtloImage& image, int level) noexcept;

}  // namespace atlo::formats
