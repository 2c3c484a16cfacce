// The Atlo reader behind CAtloImage::Load and atlo::Probe, open to any byte
// source so that the fuzzer and the tests can feed it from memory or inject
// failures.
#pragma once

#include <atloconv/AtloImage.h>

namespace atlo::formats {

// Does all that atlo::Load does, reading `source`.
bool LoadAtlo(CAtloImage& image, ReadSource& source, const CallOptions& options) noexcept;

// Does all that atlo::Probe does, reading `source`.
bool ProbeAtlo(CAtloImage& image, ReadSource& source, const CallOptions& options, ProbeInfo& info) noexcept;

}  // namespace atlo::formats
