// The C interface: each function checks its arguments, calls the C++
// interface and turns its outcome into a C result. Nothing may escape to a C
// caller, so every entry point is noexcept and catches what the C++ side can
// throw (only std::bad_alloc, from copying a text).
#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "capi/MallocSink.h"
#include "capi/StatusId.h"

// The handle is the C++ image with what the C side adds: the caller's
// progress callback and pointer for the call in progress, and the message id
// of the last status.
struct atlo_image final : atlo::CAtloImage {
  // Set by Arm and cleared by Finish, so it is not null only while a load or save with a callback
  // is running.
  atlo_progress_fn progress = nullptr;
  void* user = nullptr;
  // Belongs to the text in m_strStatus: Refuse and Finish set it after the text changes, and a new
  // entry point that changes the text must end in one of them.
  unsigned status_id = ATLO_MSG_NONE;
  // What atlo_image_set_limits and atlo_image_set_report set for later calls.
  atlo_limits limits{};
  atlo_report_fn report = nullptr;
  void* report_user = nullptr;
};

namespace {

using atlo::CAtloImage;

void ForwardProgress(CAtloImage* image, std::uint32_t kinds, std::int32_t percent, const char* text,
                     std::int32_t current, std::int32_t total) {
  // Only handles are ever given this callback.
  auto* handle = static_cast<atlo_image*>(image);
  // progress is not null here: Arm hands out this function only when the caller gave one.
  handle->progress(handle->user, kinds, percent, text, current, total);
}

// Prepares a call's progress: the C++ callback, or null for no reports.
atlo::ProgressProc Arm(atlo_image& image, atlo_progress_fn progress, void* user) noexcept {
  image.progress = progress;
  image.user = user;
  return progress != nullptr ? ForwardProgress : nullptr;
}

// Refuses a call for an argument: only the status changes. Returns 0.
int Refuse(atlo_image& image, const char* text) noexcept {
  // Copying the text can throw, and this function is noexcept, so an exception let out would end
  // the process.
  try {
    image.m_strStatus = text;
  } catch (...) {
    image.m_strStatus.clear();  // the id still says why
  }
  image.status_id = ATLO_MSG_ERR_ARGUMENT;
  return 0;
}

// Ends a load or save: the id of its status, and no callback left armed.
int Finish(atlo_image& image, bool ok, bool saving) noexcept {
  image.progress = nullptr;
  image.user = nullptr;
  // The id is worked out from the text, so this must come after the load or save has set it;
  // saving tells the two kinds of call apart.
  image.status_id = atlo::capi::StatusId(image.m_strStatus, saving);
  return ok ? 1 : 0;
}

}  // namespace

extern "C" {

atlo_image* atlo_image_new(void) {
  try {
    // release gives the handle up to the C caller, who owns it until atlo_image_free. An exception
    // turns into a null result.
    return std::make_unique<atlo_image>().release();
  } catch (...) {
    return nullptr;
  }
}

// The unique_ptr deletes the handle as the function returns and ignores null. The handle comes
// from new, so it must not be given to free or atlo_free.
void atlo_image_free(atlo_image* image) { const std::unique_ptr<atlo_image> owned(image); }

int atlo_image_load_file(atlo_image* image, const char* name, atlo_progress_fn progress, void* user) {
  if (image == nullptr) return 0;
  if (name == nullptr) return Refuse(*image, "Invalid argument: the file name is NULL.");
  const bool ok = image->Load(name, Arm(*image, progress, user));
  return Finish(*image, ok, false);
}

int atlo_image_load_memory(atlo_image* image, const void* data, size_t size, atlo_progress_fn progress, void* user) {
  if (image == nullptr) return 0;
  // Null with size 0 passes as an empty input and is left for Load to judge; null with another
  // size is refused before a source is built on it.
  if (data == nullptr && size != 0) return Refuse(*image, "Invalid argument: the data is NULL but its size is not 0.");
  atlo::MemorySource source(data, size);
  const bool ok = image->Load(source, Arm(*image, progress, user));
  return Finish(*image, ok, false);
}

int atlo_image_save_file(atlo_image* image, const char* name, atlo_progress_fn progress, void* user) {
  if (image == nullptr) return 0;
  if (name == nullptr) return Refuse(*image, "Invalid argument: the file name is NULL.");
  const bool ok = image->SaveBmp(name, Arm(*image, progress, user));
  return Finish(*image, ok, true);
}

int atlo_image_save_memory(atlo_image* image, void** data, size_t* size, atlo_progress_fn progress, void* user) {
  if (image == nullptr) return 0;
  // Cleared before anything can fail, so that after a failure a caller with a valid handle holds
  // null and 0, not old values.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) {
    return Refuse(*image, "Invalid argument: the place for the BMP's bytes or size is NULL.");
  }
  atlo::capi::MallocSink sink;
  const bool ok = image->SaveBmp(sink, Arm(*image, progress, user));
  // The bytes change owner only on success: Release fills in the size, and the caller frees the
  // block with atlo_free.
  if (ok) *data = sink.Release(*size);
  return Finish(*image, ok, true);
}

// Frees with the library's own C runtime, which on Windows need not be the caller's. Null is
// allowed, as free does nothing with it.
void atlo_free(void* data) { std::free(data); }  // NOLINT(cppcoreguidelines-no-malloc)

const char* atlo_image_status_text(const atlo_image* image) {
  if (image == nullptr) return "Invalid argument: the image is NULL.";
  // Points into the image's own string: the next call that changes the status, or atlo_image_free,
  // can end its life, so a caller who needs the text longer must copy it.
  return image->m_strStatus.c_str();
}

unsigned atlo_image_status_id(const atlo_image* image) {
  return image != nullptr ? image->status_id : ATLO_MSG_ERR_ARGUMENT;
}

const char* atlo_message_text(unsigned id) { return atlo::MessageText(id); }

int32_t atlo_image_width(const atlo_image* image) { return image != nullptr ? image->m_nWidth : 0; }

int32_t atlo_image_height(const atlo_image* image) { return image != nullptr ? image->m_nHeight : 0; }

int32_t atlo_image_font_height(const atlo_image* image) { return image != nullptr ? image->m_nFontHeight : 0; }

unsigned atlo_image_flags(const atlo_image* image) {
  if (image == nullptr) return 0;
  unsigned flags = 0;
  // Three of the four flags are the inverse of their members, so 0 means default palette, default
  // font, blinking and 256 characters. With its own palette and 512 characters but otherwise
  // defaults, a picture gives ATLO_FLAG_PALETTE | ATLO_FLAG_512_CHARS.
  if (!image->m_bDefaultPalette) flags |= ATLO_FLAG_PALETTE;
  if (!image->m_bDefaultFont) flags |= ATLO_FLAG_FONT;
  if (!image->m_bBlink) flags |= ATLO_FLAG_NO_BLINK;
  if (image->m_b512Chars) flags |= ATLO_FLAG_512_CHARS;
  return flags;
}

int atlo_image_system_error(const atlo_image* image) { return image != nullptr ? 0 : 0; }

int atlo_image_set_limits(atlo_image* image, const atlo_limits* limits) {
  if (image == nullptr) return 0;
  // Copies the struct, so the caller's need not outlive the call; null goes back to all zeros.
  image->limits = limits != nullptr ? *limits : atlo_limits{};
  return 1;
}

int atlo_image_set_report(atlo_image* image, atlo_report_fn report, void* user) {
  if (image == nullptr) return 0;
  image->report = report;
  image->report_user = report != nullptr ? user : nullptr;
  return 1;
}

int atlo_probe_file(atlo_image* image, const char* name, atlo_probe_info* info) {
  if (image == nullptr) return 0;
  (void)name, (void)info;
  return Refuse(*image, "Not available yet.");
}

int atlo_probe_memory(atlo_image* image, const void* data, size_t size, atlo_probe_info* info) {
  if (image == nullptr) return 0;
  (void)data, (void)size, (void)info;
  return Refuse(*image, "Not available yet.");
}

int atlo_probe_read(atlo_image* image, atlo_read_fn read, void* read_user, atlo_probe_info* info) {
  if (image == nullptr) return 0;
  (void)read, (void)read_user, (void)info;
  return Refuse(*image, "Not available yet.");
}

int atlo_image_load_read(atlo_image* image, atlo_read_fn read, void* read_user) {
  if (image == nullptr) return 0;
  (void)read, (void)read_user;
  return Refuse(*image, "Not available yet.");
}

uint64_t atlo_image_bmp_size(const atlo_image* image) { return image != nullptr ? 0 : 0; }

int atlo_image_save_write(atlo_image* image, atlo_write_fn write, void* write_user) {
  if (image == nullptr) return 0;
  (void)write, (void)write_user;
  return Refuse(*image, "Not available yet.");
}

int atlo_image_save_buffer(atlo_image* image, void* buffer, size_t capacity, size_t* written) {
  if (image == nullptr) return 0;
  (void)buffer, (void)capacity;
  if (written != nullptr) *written = 0;
  return Refuse(*image, "Not available yet.");
}

// A cell is 8 pixels wide. If either side is 0, both pixel sizes are 0, which is why the height is
// tested here and the width in atlo_image_pixel_height. For example, 80 by 25 cells with a 16-line
// font give 640 by 400.
int32_t atlo_image_pixel_width(const atlo_image* image) {
  return image != nullptr && image->m_nHeight > 0 ? 8 * image->m_nWidth : 0;
}

int32_t atlo_image_pixel_height(const atlo_image* image) {
  return image != nullptr && image->m_nWidth > 0 ? image->m_nHeight * image->m_nFontHeight : 0;
}

int atlo_image_palette_rgb(const atlo_image* image, uint8_t* rgb) {
  // rgb must have room for 48 bytes, three for each of 16 colours; that cannot be checked here.
  if (image == nullptr || rgb == nullptr) return 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint32_t colour = image->m_Palette[i];  // 0x00BBGGRR
    // Each cast keeps the low 8 bits: 0x00332211 is stored as 0x11, 0x22, 0x33, red first.
    rgb[3 * i] = static_cast<std::uint8_t>(colour);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(colour >> 16);
  }
  return 1;
}

int atlo_image_pixels(atlo_image* image, unsigned format, int32_t first_line, int32_t line_count, void* pixels,
                      size_t stride) {
  if (image == nullptr) return 0;
  (void)format, (void)first_line, (void)line_count, (void)pixels, (void)stride;
  return Refuse(*image, "Not available yet.");
}

const char* atlo_version(int* major, int* minor, int* patch) {
  const atlo::Version version = atlo::LibraryVersion();
  // A caller passes null for a part it does not want; the text is returned either way.
  if (major != nullptr) *major = version.major;
  if (minor != nullptr) *minor = version.minor;
  if (patch != nullptr) *patch = version.patch;
  return version.text;
}

}  // extern "C"
