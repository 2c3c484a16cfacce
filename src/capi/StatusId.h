// The message id behind an image's status text. The image keeps only the
// text; the C interface gives the id as well, found by looking the text up
// among the library's fixed messages.
#pragma once

#include <span>
#include <string>

namespace atlo::capi {

// Every id that MessageText has a text for.
std::span<const unsigned> KnownMessageIds() noexcept;

// The id of `status` after a load (`saving` false) or a save: the id whose
// text it is; the out-of-memory id of the operation for an empty status
// (what a failure leaves when even its text found no memory); IDS_OK for
// "OK"; otherwise (a file's or a caller's source's failure) the file id.
unsigned StatusId(const std::string& status, bool saving) noexcept;

}  // namespace atlo::capi
