// The C interface: each function checks its arguments, calls the C++
// interface and turns its outcome into a C result. Nothing may escape to a C
// caller, so every entry point is noexcept and catches what the C++ side can
// throw (only std::bad_alloc, from copying a text).
#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "capi/CallbackStreams.h"
#include "capi/MallocSink.h"
#include "capi/ReportFilter.h"
#include "image/Status.h"

// The handle is the C++ image with what the C side adds: the caller's 1.0
// progress callback and pointer and the last percentages passed on, for the
// call in progress, and the settings of atlo_image_set_limits and
// atlo_image_set_report for later calls.
struct atlo_image final : atlo::CAtloImage {
  // Arm sets this and user at the start of a call and Finish clears both, so neither pointer of
  // the caller is kept once the call returns.
  atlo_progress_fn progress = nullptr;
  void* user = nullptr;
  // Arm puts a fresh filter here for each call, and ForwardProgress and ForwardReport both ask it
  // before they reach the caller.
  atlo::capi::ReportFilter filter;
  // Value-initialised, the same state that atlo_image_set_limits(image, NULL) restores.
  atlo_limits limits{};
  // Unlike progress, this outlives a call: Finish leaves it and report_user alone, and they stay
  // until the next atlo_image_set_report.
  atlo_report_fn report = nullptr;
  void* report_user = nullptr;
};

namespace {

using atlo::CAtloImage;

// The C ids are the C++ ids.
static_assert(ATLO_MSG_OK == atlo::IDS_OK && ATLO_MSG_ERR_ID_MISMATCH == atlo::IDS_ERR_ID_MISMATCH &&
              ATLO_MSG_ERR_DIMENSIONS == atlo::IDS_ERR_DIMENSIONS &&
              ATLO_MSG_ERR_FONT_SIZE == atlo::IDS_ERR_FONT_SIZE && ATLO_MSG_ERR_FLAGS == atlo::IDS_ERR_FLAGS &&
              ATLO_MSG_ERR_FONT_HEIGHT_NEEDS_FONT == atlo::IDS_ERR_FONT_HEIGHT_NEEDS_FONT &&
              ATLO_MSG_ERR_512_NEEDS_FONT == atlo::IDS_ERR_512_NEEDS_FONT &&
              ATLO_MSG_ERR_PALETTE_VALUE == atlo::IDS_ERR_PALETTE_VALUE &&
              ATLO_MSG_ERR_LINE_OVERRUN == atlo::IDS_ERR_LINE_OVERRUN &&
              ATLO_MSG_ERR_TRUNCATED == atlo::IDS_ERR_TRUNCATED &&
              ATLO_MSG_ERR_OUT_OF_MEMORY == atlo::IDS_ERR_OUT_OF_MEMORY &&
              ATLO_MSG_ERR_NO_IMAGE == atlo::IDS_ERR_NO_IMAGE &&
              ATLO_MSG_ERR_BMP_TOO_LARGE == atlo::IDS_ERR_BMP_TOO_LARGE &&
              ATLO_MSG_ERR_SAVE_OUT_OF_MEMORY == atlo::IDS_ERR_SAVE_OUT_OF_MEMORY &&
              ATLO_MSG_ERR_IMAGE_INCONSISTENT == atlo::IDS_ERR_IMAGE_INCONSISTENT &&
              ATLO_MSG_ERR_FILE == atlo::IDS_ERR_FILE && ATLO_MSG_ERR_ARGUMENT == atlo::IDS_ERR_ARGUMENT &&
              ATLO_MSG_ERR_CELL_LIMIT == atlo::IDS_ERR_CELL_LIMIT &&
              ATLO_MSG_ERR_BMP_LIMIT == atlo::IDS_ERR_BMP_LIMIT && ATLO_MSG_ERR_CANCELLED == atlo::IDS_ERR_CANCELLED &&
              ATLO_MSG_ERR_READ_CALLBACK == atlo::IDS_ERR_READ_CALLBACK &&
              ATLO_MSG_ERR_WRITE_CALLBACK == atlo::IDS_ERR_WRITE_CALLBACK &&
              ATLO_MSG_ERR_NO_PNG_SUPPORT == atlo::IDS_ERR_NO_PNG_SUPPORT &&
              ATLO_MSG_ERR_PNG_NO_IMAGE == atlo::IDS_ERR_PNG_NO_IMAGE &&
              ATLO_MSG_ERR_PNG_TOO_LARGE == atlo::IDS_ERR_PNG_TOO_LARGE &&
              ATLO_MSG_ERR_PNG_OUT_OF_MEMORY == atlo::IDS_ERR_PNG_OUT_OF_MEMORY &&
              ATLO_MSG_ERR_PNG_INCONSISTENT == atlo::IDS_ERR_PNG_INCONSISTENT &&
              ATLO_MSG_ERR_PNG_ENCODER == atlo::IDS_ERR_PNG_ENCODER);
// A caller's level goes to atlo::SavePng as the number it is, so the named levels must have equal
// values on both sides.
static_assert(ATLO_PNG_LEVEL_DEFAULT == atlo::PNG_LEVEL_DEFAULT && ATLO_PNG_LEVEL_FAST == atlo::PNG_LEVEL_FAST);
// Probe copies the C++ flags into atlo_probe_info::flags without translating them, which is right
// only while these bits agree.
static_assert(ATLO_FLAG_PALETTE == atlo::FLAG_PALETTE && ATLO_FLAG_FONT == atlo::FLAG_FONT &&
              ATLO_FLAG_COMPRESSED == atlo::FLAG_COMPRESSED && ATLO_FLAG_NO_BLINK == atlo::FLAG_NO_BLINK &&
              ATLO_FLAG_512_CHARS == atlo::FLAG_512_CHARS);
// atlo_image_pixels casts the caller's format straight to atlo::PixelFormat, so the two sets of
// numbers must match.
static_assert(ATLO_PIXELS_INDEX8 == static_cast<unsigned>(atlo::PixelFormat::kIndex8) &&
              ATLO_PIXELS_RGBA8 == static_cast<unsigned>(atlo::PixelFormat::kRgba8));

// The downcast below holds because Arm, which installs this function, takes an atlo_image and its
// callers pass that same image to the C++ call. Installed for a plain CAtloImage, it would read
// members that are not there.
void ForwardProgress(CAtloImage* image, std::uint32_t kinds, std::int32_t percent, const char* text,
                     std::int32_t current, std::int32_t total) {
  // Only handles are ever given this callback.
  auto* handle = static_cast<atlo_image*>(image);
  if (!handle->filter.Passes(kinds, percent, current, total)) return;
  // No null check is needed: Arm installs this function only when the progress pointer it has just
  // stored is not null.
  handle->progress(handle->user, kinds, percent, text, current, total);
}

// Turns the C convention round: a callback result of 0 becomes true and any other result becomes
// false.
bool ForwardReport(void* user, std::uint32_t kinds, std::int32_t percent, const char* text, std::int32_t current,
                   std::int32_t total) {
  // user is the handle that Arm stored in the options, not the caller's own pointer. That one is
  // report_user and is passed on below.
  auto* handle = static_cast<atlo_image*>(user);
  // A report held back by the filter gives the same answer as a callback that returned 0, so
  // filtering never looks like a caller's objection.
  if (!handle->filter.Passes(kinds, percent, current, total)) return true;
  return handle->report(handle->report_user, kinds, percent, text, current, total) == 0;
}

// The options of a call: its own 1.0 progress callback when it has one, else
// the image's report; the image's limits.
atlo::CallOptions Arm(atlo_image& image, atlo_progress_fn progress, void* user) noexcept {
  image.progress = progress;
  image.user = user;
  // The filter remembers what it passed on. Without a new one, the first percentages of this call
  // would be judged against the last ones of the call before.
  image.filter = atlo::capi::ReportFilter{};
  atlo::CallOptions options;
  options.limits = {image.limits.max_cells, image.limits.max_bmp_bytes};
  // A progress callback given with the call takes the place of the image's report for that call,
  // so the two are never both armed. With neither, the options carry no callback, but the limits
  // still apply.
  if (progress != nullptr) {
    options.progress = ForwardProgress;
  } else if (image.report != nullptr) {
    options.report = ForwardReport;
    // ForwardReport casts this void pointer back to atlo_image, so it must be made from exactly
    // that type and not from the CAtloImage base.
    options.user = &image;
  }
  return options;
}

// Refuses a call for an argument: only the status changes. Returns 0.
int Refuse(atlo_image& image, const char* text) noexcept {
  // The id and the system error are set before the text, because copying the text can throw and
  // the id must be right even then.
  image.m_nStatusId = ATLO_MSG_ERR_ARGUMENT;
  image.m_nSystemError = 0;
  try {
    image.m_strStatus = text;
  } catch (...) {
    image.m_strStatus.clear();  // the id still says why
  }
  return 0;
}

// Ends a call: no callback left armed.
int Finish(atlo_image& image, bool ok) noexcept {
  // Runs after the C++ call has returned, since that call is evaluated as an argument of Finish.
  // The handle must still hold the callback while the work is going on.
  image.progress = nullptr;
  image.user = nullptr;
  return ok ? 1 : 0;
}

// The shape shared by Load, Save and SavePng: Arm runs first, as an argument of the C++ call, and
// Finish receives that call's result and makes it 1 or 0.
int Load(atlo_image& image, atlo::ReadSource& source, atlo_progress_fn progress, void* user) noexcept {
  return Finish(image, atlo::Load(image, source, Arm(image, progress, user)));
}

// The sink decides where the BMP goes, so the file, memory, callback and buffer saves all come
// through here and differ only in what they pass.
int Save(atlo_image& image, atlo::WriteSink& sink, atlo_progress_fn progress, void* user) noexcept {
  return Finish(image, atlo::SaveBmp(image, sink, Arm(image, progress, user)));
}

// Takes the level as the caller gave it; no range check is made on this side.
int SavePng(atlo_image& image, atlo::WriteSink& sink, int level, atlo_progress_fn progress, void* user) noexcept {
  return Finish(image, atlo::SavePng(image, sink, Arm(image, progress, user), level));
}

// The file sink of `name`; false, with the save's out-of-memory status
// `out_of_memory`, when even the name's copy finds no memory.
bool OpenSink(atlo_image& image, std::optional<atlo::FileSink>& sink, const char* name,
              unsigned out_of_memory) noexcept {
  try {
    // The sink is built inside the caller's optional so that a throwing constructor is caught here
    // while the finished sink lives on in the caller's frame for the save.
    sink.emplace(name);
    return true;
  } catch (...) {
    // The id is a parameter because the BMP and PNG saves report lack of memory under different
    // ids.
    atlo::image::SetStatus(image, out_of_memory);
    return false;
  }
}

int Probe(atlo_image& image, atlo::ReadSource& source, atlo_probe_info& info) noexcept {
  // Cleared before the work starts, so a failed probe leaves the caller zeros and not the findings
  // of an earlier one.
  info = atlo_probe_info{};
  atlo::ProbeInfo found;
  // Passing no progress callback lets Arm fall back to the image's report, so a probe reports
  // there when one is set, and it keeps to the image's limits.
  const bool ok = atlo::Probe(image, source, Arm(image, nullptr, nullptr), found);
  if (ok) {
    info.width = found.width;
    info.height = found.height;
    info.font_height = found.font_height;
    info.glyphs = found.glyphs;
    info.flags = found.flags;
    // has_palette and has_font repeat single bits of flags as 0 or 1, so a caller can test them
    // without the flag constants.
    info.has_palette = (found.flags & atlo::FLAG_PALETTE) != 0 ? 1 : 0;
    info.has_font = (found.flags & atlo::FLAG_FONT) != 0 ? 1 : 0;
    info.fits_bmp = found.fits_bmp ? 1 : 0;
    info.bmp_bytes = found.bmp_bytes;
    info.cell_bytes = found.cell_bytes;
  }
  return Finish(image, ok);
}

// Makes `source` the file `name`; false, with the load's out-of-memory
// status, when even the name's copy finds no memory.
bool OpenSource(atlo_image& image, std::optional<atlo::FileSource>& source, const char* name) noexcept {
  try {
    source.emplace(name);
    return true;
  } catch (...) {
    atlo::image::SetStatus(image, ATLO_MSG_ERR_OUT_OF_MEMORY);
    return false;
  }
}

// Ends a call through the caller's callback: when the callback failed it
// (status `id`), the errno it left is the call's system error and is errno
// again on return, whatever the clean-up did to it since. Returns `ok`.
int KeepCallbackError(atlo_image& image, unsigned id, int error, int ok) noexcept {
  // Both conditions matter. A load that fails because the data is cut short has another id, so its
  // status and errno stay as they are. When the callback failed without setting errno, error is 0
  // and errno becomes 0.
  if (ok == 0 && image.m_nStatusId == id) {
    image.m_nSystemError = error;
    errno = error;
  }
  return ok;
}

constexpr const char kNullName[] = "Invalid argument: the file name is NULL.";
constexpr const char kNullData[] = "Invalid argument: the data is NULL but its size is not 0.";
constexpr const char kNullInfo[] = "Invalid argument: the place for the probe's findings is NULL.";
constexpr const char kNullRead[] = "Invalid argument: the read callback is NULL.";

}  // namespace

extern "C" {

atlo_image* atlo_image_new(void) {
  try {
    // The handle belongs to the caller from here on and must go back through atlo_image_free.
    // Until release, the unique_ptr would free it.
    return std::make_unique<atlo_image>().release();
  } catch (...) {
    return nullptr;
  }
}

// The unique_ptr deletes the handle as an atlo_image when it goes out of scope; with NULL it does
// nothing.
void atlo_image_free(atlo_image* image) { const std::unique_ptr<atlo_image> owned(image); }

int atlo_image_load_file(atlo_image* image, const char* name, atlo_progress_fn progress, void* user) {
  // Without an image there is nowhere to put a status, so 0 is the whole answer. The entry points
  // that work on an image begin with this check.
  if (image == nullptr) return 0;
  if (name == nullptr) return Refuse(*image, kNullName);
  // As CAtloImage::Load(name) does: a name without memory for its copy
  // fails the load, which empties the image.
  std::optional<atlo::FileSource> source;
  if (!OpenSource(*image, source, name)) {
    image->Reset();
    return 0;
  }
  return Load(*image, *source, progress, user);
}

int atlo_image_load_memory(atlo_image* image, const void* data, size_t size, atlo_progress_fn progress, void* user) {
  if (image == nullptr) return 0;
  // NULL with size 0 is accepted as empty data and goes on to the load, which then decides the
  // outcome. A refusal here leaves the picture already in the image as it was.
  if (data == nullptr && size != 0) return Refuse(*image, kNullData);
  atlo::MemorySource source(data, size);
  return Load(*image, source, progress, user);
}

int atlo_image_save_file(atlo_image* image, const char* name, atlo_progress_fn progress, void* user) {
  if (image == nullptr) return 0;
  if (name == nullptr) return Refuse(*image, kNullName);
  std::optional<atlo::FileSink> sink;
  if (!OpenSink(*image, sink, name, ATLO_MSG_ERR_SAVE_OUT_OF_MEMORY)) return 0;
  return Save(*image, *sink, progress, user);
}

int atlo_image_save_memory(atlo_image* image, void** data, size_t* size, atlo_progress_fn progress, void* user) {
  if (image == nullptr) return 0;
  // Each place that exists is cleared before anything can fail, even when the other is NULL, so
  // after any failure with an image the caller can pass *data to atlo_free.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) {
    return Refuse(*image, "Invalid argument: the place for the BMP's bytes or size is NULL.");
  }
  atlo::capi::MallocSink sink;
  const int ok = Save(*image, sink, progress, user);
  // The bytes change hands only after a successful save, and the caller then releases them with
  // atlo_free. After a failure they stay with the sink.
  if (ok != 0) *data = sink.Release(*size);
  return ok;
}

// Memory must be freed by the C runtime that allocated it, and a caller may be linked to a
// different one, so it comes back here. NULL is allowed.
void atlo_free(void* data) { std::free(data); }  // NOLINT(cppcoreguidelines-no-malloc)

const char* atlo_image_status_text(const atlo_image* image) {
  if (image == nullptr) return "Invalid argument: the image is NULL.";
  // The pointer leads into the image's own string: it is good until the status next changes or the
  // image is freed, so a caller that needs the text longer must copy it.
  return image->m_strStatus.c_str();
}

unsigned atlo_image_status_id(const atlo_image* image) {
  return image != nullptr ? image->m_nStatusId : ATLO_MSG_ERR_ARGUMENT;
}

const char* atlo_message_text(unsigned id) { return atlo::MessageText(id); }

int32_t atlo_image_width(const atlo_image* image) { return image != nullptr ? image->m_nWidth : 0; }

int32_t atlo_image_height(const atlo_image* image) { return image != nullptr ? image->m_nHeight : 0; }

int32_t atlo_image_font_height(const atlo_image* image) { return image != nullptr ? image->m_nFontHeight : 0; }

unsigned atlo_image_flags(const atlo_image* image) {
  if (image == nullptr) return 0;
  unsigned flags = 0;
  // Rebuilt from the image's members, where three of the four are stored the other way round. An
  // image with the default palette, its own font, no blinking and 256 characters gives
  // ATLO_FLAG_FONT | ATLO_FLAG_NO_BLINK. ATLO_FLAG_COMPRESSED is never set here, whereas a probe
  // hands on the flags it found.
  if (!image->m_bDefaultPalette) flags |= ATLO_FLAG_PALETTE;
  if (!image->m_bDefaultFont) flags |= ATLO_FLAG_FONT;
  if (!image->m_bBlink) flags |= ATLO_FLAG_NO_BLINK;
  if (image->m_b512Chars) flags |= ATLO_FLAG_512_CHARS;
  return flags;
}

int atlo_image_system_error(const atlo_image* image) {
  if (image == nullptr) return 0;
  const unsigned id = image->m_nStatusId;
  // For any other status the stored number is not about that status, so it is hidden behind 0.
  const bool has_one = id == ATLO_MSG_ERR_FILE || id == ATLO_MSG_ERR_READ_CALLBACK || id == ATLO_MSG_ERR_WRITE_CALLBACK;
  return has_one ? image->m_nSystemError : 0;
}

int atlo_image_set_limits(atlo_image* image, const atlo_limits* limits) {
  if (image == nullptr) return 0;
  // The struct is copied, so the caller's may go away at once. The new limits count from the next
  // call that goes through Arm.
  image->limits = limits != nullptr ? *limits : atlo_limits{};
  return 1;
}

int atlo_image_set_report(atlo_image* image, atlo_report_fn report, void* user) {
  if (image == nullptr) return 0;
  image->report = report;
  // Switching the report off also drops the pointer that came with it.
  image->report_user = report != nullptr ? user : nullptr;
  return 1;
}

int atlo_probe_file(atlo_image* image, const char* name, atlo_probe_info* info) {
  if (image == nullptr) return 0;
  if (name == nullptr) return Refuse(*image, kNullName);
  // Refused before *info is touched, as is a missing name. Only a probe that gets past the
  // argument checks clears it.
  if (info == nullptr) return Refuse(*image, kNullInfo);
  std::optional<atlo::FileSource> source;
  // Probe, which would clear *info, is not reached on this path, so it is cleared here.
  if (!OpenSource(*image, source, name)) {
    *info = atlo_probe_info{};
    return 0;
  }
  return Probe(*image, *source, *info);
}

int atlo_probe_memory(atlo_image* image, const void* data, size_t size, atlo_probe_info* info) {
  if (image == nullptr) return 0;
  if (data == nullptr && size != 0) return Refuse(*image, kNullData);
  if (info == nullptr) return Refuse(*image, kNullInfo);
  atlo::MemorySource source(data, size);
  return Probe(*image, source, *info);
}

int atlo_probe_read(atlo_image* image, atlo_read_fn read, void* read_user, atlo_probe_info* info) {
  if (image == nullptr) return 0;
  if (read == nullptr) return Refuse(*image, kNullRead);
  if (info == nullptr) return Refuse(*image, kNullInfo);
  atlo::capi::CallbackSource source(read, read_user);
  const int ok = Probe(*image, source, *info);
  // The callback's errno was saved by the source at the moment of failure, which is why it is read
  // from there and not from errno, which later work may have changed.
  return KeepCallbackError(*image, ATLO_MSG_ERR_READ_CALLBACK, source.error(), ok);
}

int atlo_image_load_read(atlo_image* image, atlo_read_fn read, void* read_user) {
  if (image == nullptr) return 0;
  if (read == nullptr) return Refuse(*image, kNullRead);
  atlo::capi::CallbackSource source(read, read_user);
  // This form has no progress argument, so progress can only reach the caller through
  // atlo_image_set_report.
  const int ok = Load(*image, source, nullptr, nullptr);
  return KeepCallbackError(*image, ATLO_MSG_ERR_READ_CALLBACK, source.error(), ok);
}

uint64_t atlo_image_bmp_size(const atlo_image* image) { return image != nullptr ? atlo::BmpSize(*image) : 0; }

int atlo_image_save_write(atlo_image* image, atlo_write_fn write, void* write_user) {
  if (image == nullptr) return 0;
  if (write == nullptr) return Refuse(*image, "Invalid argument: the write callback is NULL.");
  // The sink's Abandon does nothing: bytes already handed to the callback stay with the caller
  // when the save fails later, and the caller has to discard them.
  atlo::capi::CallbackSink sink(write, write_user);
  const int ok = Save(*image, sink, nullptr, nullptr);
  return KeepCallbackError(*image, ATLO_MSG_ERR_WRITE_CALLBACK, sink.error(), ok);
}

int atlo_image_save_buffer(atlo_image* image, void* buffer, size_t capacity, size_t* written) {
  if (image == nullptr) return 0;
  size_t ignored = 0;  // the count a caller without a place for it knows: atlo_image_bmp_size
  if (written == nullptr) written = &ignored;
  *written = 0;
  // A size of 0 stands for an image that cannot be saved. The buffer checks are then skipped and
  // Save sets the status that explains it.
  const std::uint64_t needed = atlo::BmpSize(*image);
  // A save that would be refused is refused as such, whatever the buffer.
  if (needed != 0) {
    if (buffer == nullptr) return Refuse(*image, "Invalid argument: the buffer is NULL.");
    // Checked before the first byte is written, so a refused buffer is unchanged: with 1078 bytes
    // needed and a capacity of 1000, nothing is stored and *written stays 0.
    if (capacity < needed) return Refuse(*image, "Invalid argument: the buffer is smaller than the BMP.");
  }
  atlo::capi::BufferSink sink(static_cast<std::uint8_t*>(buffer), capacity);
  const int ok = Save(*image, sink, nullptr, nullptr);
  if (ok != 0) *written = sink.size();
  return ok;
}

int32_t atlo_image_pixel_width(const atlo_image* image) {
  // A cell is 8 pixels wide, so 80 columns give 640. The height is tested so that a picture with
  // no lines has width 0 as well as height 0, and atlo_image_pixel_height tests the width for the
  // same reason.
  return image != nullptr && image->m_nHeight > 0 ? 8 * image->m_nWidth : 0;
}

int32_t atlo_image_pixel_height(const atlo_image* image) {
  return image != nullptr && image->m_nWidth > 0 ? image->m_nHeight * image->m_nFontHeight : 0;
}

int atlo_image_palette_rgb(const atlo_image* image, uint8_t* rgb) {
  if (image == nullptr || rgb == nullptr) return 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // rgb must have room for 48 bytes, three for each of 16 colours. The casts keep the low 8 bits
    // after each shift: 0x00AA5500 gives red 0x00, green 0x55 and blue 0xAA.
    const std::uint32_t colour = image->m_Palette[i];  // 0x00BBGGRR
    rgb[3 * i] = static_cast<std::uint8_t>(colour);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(colour >> 16);
  }
  return 1;
}

int atlo_image_pixels(atlo_image* image, unsigned format, int32_t first_line, int32_t line_count, void* pixels,
                      size_t stride) {
  if (image == nullptr) return 0;
  // Has to come before the cast below, so that RenderPixels is given only the two formats it is
  // known to share with the C side.
  if (format != ATLO_PIXELS_INDEX8 && format != ATLO_PIXELS_RGBA8) {
    return Refuse(*image, "Invalid argument: the pixel format is unknown.");
  }
  const unsigned id = atlo::RenderPixels(*image, static_cast<atlo::PixelFormat>(format), first_line, line_count,
                                         static_cast<std::uint8_t*>(pixels), stride);
  // RenderPixels answers with an id and not with a text, so this case gets a text here that names
  // the arguments at fault; other failures take the text that belongs to their id.
  if (id == ATLO_MSG_ERR_ARGUMENT) {
    return Refuse(*image,
                  "Invalid argument: the lines are outside the picture, the stride is too short or the "
                  "pixels are NULL.");
  }
  if (id != ATLO_MSG_OK) {
    atlo::image::SetStatus(*image, id);
    return 0;
  }
  // Success sets no status here, unlike the failures above.
  return 1;
}

int atlo_png_supported(void) { return atlo::PngSupported() ? 1 : 0; }

int atlo_image_save_png_file(atlo_image* image, const char* name, int level, atlo_progress_fn progress, void* user) {
  if (image == nullptr) return 0;
  if (name == nullptr) return Refuse(*image, kNullName);
  std::optional<atlo::FileSink> sink;
  if (!OpenSink(*image, sink, name, ATLO_MSG_ERR_PNG_OUT_OF_MEMORY)) return 0;
  return SavePng(*image, *sink, level, progress, user);
}

int atlo_image_save_png_memory(atlo_image* image, int level, void** data, size_t* size, atlo_progress_fn progress,
                               void* user) {
  if (image == nullptr) return 0;
  // The same promise as in atlo_image_save_memory: whatever fails after this, the places that were
  // given hold NULL and 0.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) {
    return Refuse(*image, "Invalid argument: the place for the PNG's bytes or size is NULL.");
  }
  atlo::capi::MallocSink sink;
  const int ok = SavePng(*image, sink, level, progress, user);
  if (ok != 0) *data = sink.Release(*size);
  return ok;
}

int atlo_image_save_png_write(atlo_image* image, int level, atlo_write_fn write, void* write_user) {
  if (image == nullptr) return 0;
  if (write == nullptr) return Refuse(*image, "Invalid argument: the write callback is NULL.");
  atlo::capi::CallbackSink sink(write, write_user);
  return SavePng(*image, sink, level, nullptr, nullptr);
}

uint64_t atlo_image_png_size(const atlo_image* image, int level) {
  return image != nullptr ? atlo::PngSize(*image, level) : 0;
}

int atlo_image_save_png_buffer(atlo_image* image, int level, void* buffer, size_t capacity, size_t* written) {
  if (image == nullptr) return 0;
  if (written == nullptr) return Refuse(*image, "Invalid argument: the place for the PNG's size is NULL.");
  *written = 0;
  // NULL with capacity 0 is let through. The sink then stores nothing and only counts, and the
  // call ends as a buffer that is too small.
  if (buffer == nullptr && capacity != 0) return Refuse(*image, "Invalid argument: the buffer is NULL.");
  // With a capacity of 100 and writes of 60, 50 and 10 bytes, the first is stored, the second does
  // not fit in the 40 left, and the third is skipped because the count is already 110. The buffer
  // then holds just the first 60 bytes.
  atlo::capi::CappedSink sink(static_cast<std::uint8_t*>(buffer), capacity);
  // A save that failed keeps its own status, so this is tested before the overflow.
  if (SavePng(*image, sink, level, nullptr, nullptr) == 0) return 0;
  // The save itself succeeded here, so Refuse replaces its status. *written is still 0, although
  // the start of the PNG may be in the buffer.
  if (sink.overflowed()) return Refuse(*image, "Invalid argument: the buffer is smaller than the PNG.");
  *written = static_cast<std::size_t>(sink.size());
  return 1;
}

const char* atlo_version(int* major, int* minor, int* patch) {
  const atlo::Version version = atlo::LibraryVersion();
  // Each number is optional: a caller that wants only the text passes NULL three times.
  if (major != nullptr) *major = version.major;
  if (minor != nullptr) *minor = version.minor;
  if (patch != nullptr) *patch = version.patch;
  return version.text;
}

}  // extern "C"
