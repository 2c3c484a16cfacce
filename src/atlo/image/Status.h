// An image's status: the message id, its text and the system's error
// number, set together; and the failure that carries a message id of its own.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstdint>

namespace atlo::image {

// A failure with a message of its own: the file breaks a rule of the
// format (or a C caller's callback failed); `id` is the message. A type of
// its own, so that no stray integer thrown elsewhere can pass for one.
struct FormatFailure {
  unsigned id;
};

// Sets the status to message `id`. Should the copy of its text find no
// memory, the text is left empty rather than letting the failure escape;
// the id still says what happened.
inline void SetStatus(CAtloImage& image, unsigned id) noexcept {
  image.m_nStatusId = static_cast<std::uint16_t>(id);
  image.m_nSystemError = 0;
  try {
    image.m_strStatus = MessageText(id);
  } catch (...) {
    image.m_strStatus.clear();
  }
}

// Sets the status to `text` with message `id` and `system_error`, or to
// message `out_of_memory` when the copy finds no memory.
inline void SetStatusText(CAtloImage& image, const char* text, unsigned id, int system_error,
                          unsigned out_of_memory) noexcept {
  try {
    image.m_strStatus = text;
    image.m_nStatusId = static_cast<std::uint16_t>(id);
    image.m_nSystemError = system_error;
  } catch (...) {
    SetStatus(image, out_of_memory);
  }
}

// Raises the failure `id`.
[[noreturn]] inline void Fail(unsigned id) { throw FormatFailure{id}; }

}  // namespace atlo::image
