// The C interface's probe and limits, its read and write callbacks and
// caller's buffer, and the report that cancels.
#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "CImage.h"
#include "TempDir.h"

namespace {

using testing_support::AtloHeader;
using testing_support::Bytes;
using testing_support::Concat;

using Image = testing_support::CImage;

// 3 x 2 cells of an 8-line font, with a palette, compressed rows.
Bytes Picture() {
  return Concat({AtloHeader(3, 2, 8, atlo::FLAG_PALETTE | atlo::FLAG_FONT | atlo::FLAG_COMPRESSED),
                 testing_support::PaletteBlock(), testing_support::FontBlock(8, 256),
                 Bytes{0xC2, 'A', 0x1E, 0xC2, 'B', 0x4F}});
}

// Reads from memory a few bytes at a time, counting what was asked for; it
// fails at the call `fail_at`, or at the call `overstate_at` claims one byte
// more than it was asked for.
struct Reader {
  const Bytes* bytes;
  std::size_t at = 0;
  std::size_t piece = 3;
  int calls = 0;
  int fail_at = -1;
  int overstate_at = -1;
  int reason = 0;  // the errno a failure leaves
};

size_t Read(void* user, void* data, size_t size) {
  auto* reader = static_cast<Reader*>(user);
  const int call = reader->calls++;
  if (call == reader->fail_at) {
    if (reader->reason != 0) errno = reader->reason;
    return ATLO_READ_FAILED;
  }
  const std::size_t n = std::min({size, reader->piece, reader->bytes->size() - reader->at});
  std::memcpy(data, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return call == reader->overstate_at ? size + 1 : n;
}

struct Writer {
  Bytes bytes;
  int fail_at = -1;
  int calls = 0;
  int reason = 0;  // the errno a failure leaves
};

int Write(void* user, const void* data, size_t size) {
  auto* writer = static_cast<Writer*>(user);
  if (writer->calls++ == writer->fail_at) {
    if (writer->reason != 0) errno = writer->reason;
    return 1;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  writer->bytes.insert(writer->bytes.end(), p, p + size);
  return 0;
}

Bytes SavedToMemory(atlo_image* image) {
  void* data = nullptr;
  size_t size = 0;
  if (atlo_image_save_memory(image, &data, &size, nullptr, nullptr) != 1) return {};
  const std::unique_ptr<void, void (*)(void*)> owned(data, atlo_free);
  const auto* p = static_cast<const std::uint8_t*>(data);
  return Bytes(p, p + size);
}

// The probe tells what the header says, or fails just as the load of the
// same bytes does as far as the header goes, and leaves the picture alone.
TEST(CStreams, ProbeReadsTheHeaderAsALoadDoes) {
  const Bytes picture = Picture();
  const Image image(atlo_image_new());
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);

  // Only the header: the rest of the file is never read.
  const Bytes header_only(picture.begin(), picture.begin() + 11);
  atlo_probe_info info{};
  ASSERT_EQ(atlo_probe_memory(image.get(), header_only.data(), header_only.size(), &info), 1);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.font_height, 8);
  EXPECT_EQ(info.glyphs, 256);
  EXPECT_EQ(info.flags, ATLO_FLAG_PALETTE | ATLO_FLAG_FONT | ATLO_FLAG_COMPRESSED);
  EXPECT_EQ(info.has_palette, 1);
  EXPECT_EQ(info.has_font, 1);
  EXPECT_EQ(info.fits_bmp, 1);
  EXPECT_EQ(info.bmp_bytes, SavedToMemory(image.get()).size());
  EXPECT_EQ(info.bmp_bytes, atlo_image_bmp_size(image.get()));
  EXPECT_EQ(info.cell_bytes, 3u * 2 * 2);
  Reader reader{&picture};
  ASSERT_EQ(atlo_probe_read(image.get(), Read, &reader, &info), 1);
  EXPECT_EQ(reader.at, 11u);

  const Bytes broken[] = {
      {},
      Bytes{'A', 'T', 'L', 'O', 0x1A, 1},
      AtloHeader(0, 5, 16, 0),
      AtloHeader(1, 1, 33, atlo::FLAG_FONT),
      AtloHeader(1, 1, 16, 0x20),
      AtloHeader(1, 1, 8, 0),
      AtloHeader(1, 1, 16, atlo::FLAG_512_CHARS),
  };
  for (const Bytes& bytes : broken) {
    SCOPED_TRACE(bytes.size());
    const Image loaded(atlo_image_new());
    EXPECT_EQ(atlo_image_load_memory(loaded.get(), bytes.data(), bytes.size(), nullptr, nullptr), 0);
    info.width = 7;
    EXPECT_EQ(atlo_probe_memory(image.get(), bytes.data(), bytes.size(), &info), 0);
    EXPECT_EQ(atlo_image_status_id(image.get()), atlo_image_status_id(loaded.get()));
    EXPECT_STREQ(atlo_image_status_text(image.get()), atlo_image_status_text(loaded.get()));
    EXPECT_EQ(info.width, 0);
  }
  EXPECT_EQ(atlo_image_width(image.get()), 3);  // the probes left the picture
  EXPECT_EQ(SavedToMemory(image.get()).size(), atlo_image_bmp_size(image.get()));

  // A picture too large for a BMP: counted all the same, with one row kept.
  const Bytes huge = AtloHeader(65535, 1025, 16, 0);
  ASSERT_EQ(atlo_probe_memory(image.get(), huge.data(), huge.size(), &info), 1);
  EXPECT_EQ(info.fits_bmp, 0);
  EXPECT_EQ(info.bmp_bytes, 118u + 4ull * 65535 * 1025 * 16);
  EXPECT_EQ(info.cell_bytes, 2u * 65535);

  const testing_support::TempDir dir;
  const std::string missing = dir.File("missing.at");
  EXPECT_EQ(atlo_probe_file(image.get(), missing.c_str(), &info), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_FILE);
  EXPECT_EQ(atlo_image_system_error(image.get()), 2);
}

// A limit holds at its value and fails one below, in the load and the probe
// alike, before anything past the header is read.
TEST(CStreams, LimitsFailAtTheHeader) {
  const Bytes picture = Picture();
  const Image image(atlo_image_new());
  const std::uint64_t bmp = 118 + 4 * 3 * 2 * 8;
  struct Case {
    atlo_limits limits;
    unsigned id;
    const char* text;
  };
  const Case cases[] = {
      {{6, 0}, ATLO_MSG_OK, "OK"},
      {{5, 0}, ATLO_MSG_ERR_CELL_LIMIT, "Atlo has more cells than the limit set for the load."},
      {{0, bmp}, ATLO_MSG_OK, "OK"},
      {{0, bmp - 1}, ATLO_MSG_ERR_BMP_LIMIT, "Atlo would make a BMP larger than the limit set for the load."},
      {{0, 0}, ATLO_MSG_OK, "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limits.max_cells << " cells, " << c.limits.max_bmp_bytes << " bytes");
    ASSERT_EQ(atlo_image_set_limits(image.get(), &c.limits), 1);
    Reader reader{&picture};
    reader.piece = 11;
    EXPECT_EQ(atlo_image_load_read(image.get(), Read, &reader), c.id == ATLO_MSG_OK ? 1 : 0);
    EXPECT_EQ(atlo_image_status_id(image.get()), c.id);
    EXPECT_STREQ(atlo_image_status_text(image.get()), c.text);
    if (c.id != ATLO_MSG_OK) {
      EXPECT_EQ(reader.at, 11u);
      EXPECT_STREQ(atlo_message_text(c.id), c.text);
      EXPECT_EQ(atlo_image_width(image.get()), 0);
    }
    atlo_probe_info info{};
    EXPECT_EQ(atlo_probe_memory(image.get(), picture.data(), picture.size(), &info), c.id == ATLO_MSG_OK ? 1 : 0);
    EXPECT_EQ(atlo_image_status_id(image.get()), c.id);
  }
  ASSERT_EQ(atlo_image_set_limits(image.get(), nullptr), 1);
  EXPECT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);

  // A picture too large for any BMP is over every BMP limit, even one above
  // the bytes it would take.
  const Bytes huge = AtloHeader(65535, 65535, 16, 0);
  for (const std::uint64_t limit : {std::uint64_t{1} << 40, std::uint64_t{UINT64_MAX}}) {
    SCOPED_TRACE(limit);
    const atlo_limits limits{0, limit};
    ASSERT_EQ(atlo_image_set_limits(image.get(), &limits), 1);
    atlo_probe_info info{};
    EXPECT_EQ(atlo_probe_memory(image.get(), huge.data(), huge.size(), &info), 0);
    EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_BMP_LIMIT);
    EXPECT_EQ(atlo_image_load_memory(image.get(), huge.data(), huge.size(), nullptr, nullptr), 0);
    EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_BMP_LIMIT);
  }
}

// Callbacks in and out, and the caller's buffer, give the bytes of memory;
// a failing callback fails its call with its own id.
TEST(CStreams, CallbacksAndBufferCarryTheSameBytes) {
  const Bytes picture = Picture();
  const Image image(atlo_image_new());
  Reader reader{&picture};
  ASSERT_EQ(atlo_image_load_read(image.get(), Read, &reader), 1);
  const Bytes expected = SavedToMemory(image.get());
  ASSERT_EQ(expected.size(), atlo_image_bmp_size(image.get()));

  Writer writer;
  ASSERT_EQ(atlo_image_save_write(image.get(), Write, &writer), 1);
  EXPECT_EQ(writer.bytes, expected);

  Bytes buffer(expected.size() + 1, 0xA5);
  size_t written = 9;
  EXPECT_EQ(atlo_image_save_buffer(image.get(), buffer.data(), expected.size() - 1, &written), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_ARGUMENT);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), static_cast<std::ptrdiff_t>(buffer.size()));
  // A buffer of just the size, or larger: the count is the BMP's, and what
  // is past it stays as it was.
  for (const std::size_t capacity : {expected.size(), buffer.size()}) {
    SCOPED_TRACE(capacity);
    written = 9;
    ASSERT_EQ(atlo_image_save_buffer(image.get(), buffer.data(), capacity, &written), 1);
    EXPECT_EQ(written, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer.back(), 0xA5);
  }
  // No place for the count, which the caller knows from the size.
  std::fill(buffer.begin(), buffer.end(), 0xA5);
  ASSERT_EQ(atlo_image_save_buffer(image.get(), buffer.data(), buffer.size(), nullptr), 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));

  Writer failing;
  failing.fail_at = 0;
  EXPECT_EQ(atlo_image_save_write(image.get(), Write, &failing), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_WRITE_CALLBACK);
  EXPECT_EQ(atlo_image_width(image.get()), 0);  // as any failed write leaves it

  // A read that fails, or that claims more bytes than it was asked for, in
  // the header or after it, fails the load or the probe as the callback's.
  struct Broken {
    const char* what;
    int fail_at;
    int overstate_at;
  };
  for (const Broken& b : {Broken{"fails", 2, -1}, Broken{"claims too much in the header", -1, 1},
                          Broken{"claims too much later", -1, 6}}) {
    SCOPED_TRACE(b.what);
    ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
    Reader broken{&picture};
    broken.fail_at = b.fail_at;
    broken.overstate_at = b.overstate_at;
    EXPECT_EQ(atlo_image_load_read(image.get(), Read, &broken), 0);
    EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_READ_CALLBACK);
    EXPECT_EQ(atlo_image_bmp_size(image.get()), 0u);
    if (b.overstate_at == 1) {
      Reader probed{&picture};
      probed.overstate_at = 1;
      atlo_probe_info info{};
      EXPECT_EQ(atlo_probe_read(image.get(), Read, &probed, &info), 0);
      EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_READ_CALLBACK);
    }
  }
}

// A callback says why it failed in errno, which the call keeps: in errno
// on return and as the system error, at whichever piece the failure comes.
TEST(CStreams, AFailingCallbacksErrnoIsTheCallsReason) {
  const Bytes picture = Picture();
  const Image image(atlo_image_new());
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  Writer full;  // the BMP goes in one piece
  full.fail_at = 0;
  full.reason = ENOSPC;
  errno = 0;
  EXPECT_EQ(atlo_image_save_write(image.get(), Write, &full), 0);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_WRITE_CALLBACK);
  EXPECT_EQ(atlo_image_system_error(image.get()), ENOSPC);
  for (const int at : {0, 1, 2}) {
    SCOPED_TRACE(at);
    for (const bool probe : {false, true}) {
      Reader gone{&picture};
      gone.fail_at = at;
      gone.reason = EIO;
      errno = 0;
      atlo_probe_info info{};
      EXPECT_EQ(
          probe ? atlo_probe_read(image.get(), Read, &gone, &info) : atlo_image_load_read(image.get(), Read, &gone), 0);
      EXPECT_EQ(errno, EIO);
      EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_READ_CALLBACK);
      EXPECT_EQ(atlo_image_system_error(image.get()), EIO);
    }
  }
  // Without a reason, none: not an older errno.
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  Writer silent;
  silent.fail_at = 0;
  errno = EPERM;
  EXPECT_EQ(atlo_image_save_write(image.get(), Write, &silent), 0);
  EXPECT_EQ(atlo_image_system_error(image.get()), 0);
}

struct Canceller {
  int reports = 0;
  int cancel_at = -1;
  bool done = false;
};

int Report(void* user, uint32_t kinds, int32_t, const char*, int32_t, int32_t) {
  auto* c = static_cast<Canceller*>(user);
  if ((kinds & ATLO_PROGRESS_DONE) != 0) c->done = true;
  return c->reports++ == c->cancel_at ? 1 : 0;
}

// A report that cancels stops the call there, whichever report it is, and
// leaves the image and the output as a failure does.
TEST(CStreams, ReportCancelsAtAnyReport) {
  const Bytes picture = Picture();
  const testing_support::TempDir dir;
  const std::string output = dir.File("out.bmp");
  const Image image(atlo_image_new());
  Canceller count;
  ASSERT_EQ(atlo_image_set_report(image.get(), Report, &count), 1);
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  const int load_reports = count.reports;
  count = Canceller{};
  ASSERT_FALSE(SavedToMemory(image.get()).empty());
  EXPECT_GT(count.reports, 2);  // the save reports to the image's callback too
  ASSERT_GT(load_reports, 2);
  // The last report is the done report, which cannot cancel.
  for (int at = 0; at + 1 < load_reports; ++at) {
    SCOPED_TRACE(at);
    Canceller c;
    c.cancel_at = at;
    ASSERT_EQ(atlo_image_set_report(image.get(), Report, &c), 1);
    EXPECT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 0);
    EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_CANCELLED);
    EXPECT_EQ(atlo_image_width(image.get()), 0);
    EXPECT_TRUE(c.done);
  }
  Canceller keep;
  ASSERT_EQ(atlo_image_set_report(image.get(), Report, &keep), 1);
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  Canceller stop;
  stop.cancel_at = 3;
  ASSERT_EQ(atlo_image_set_report(image.get(), Report, &stop), 1);
  EXPECT_EQ(atlo_image_save_file(image.get(), output.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_CANCELLED);
  EXPECT_EQ(atlo_image_width(image.get()), 0);
  EXPECT_FALSE(std::filesystem::exists(output));
}

int Cancel(void*, uint32_t, int32_t, const char*, int32_t, int32_t) { return 1; }

void CountProgress(void* user, uint32_t, int32_t, const char*, int32_t, int32_t) { ++*static_cast<int*>(user); }

// A call given its own progress callback reports to it alone, and the
// image's report, which would cancel at once, is not asked.
TEST(CStreams, ACallsOwnProgressWinsOverTheImagesReport) {
  const Bytes picture = Picture();
  const Image image(atlo_image_new());
  ASSERT_EQ(atlo_image_set_report(image.get(), Cancel, nullptr), 1);
  int loads = 0;
  EXPECT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), CountProgress, &loads), 1);
  EXPECT_GT(loads, 2);
  void* data = nullptr;
  size_t size = 0;
  int saves = 0;
  EXPECT_EQ(atlo_image_save_memory(image.get(), &data, &size, CountProgress, &saves), 1);
  atlo_free(data);
  EXPECT_GT(saves, 2);
  EXPECT_EQ(size, atlo_image_bmp_size(image.get()));
  // Without one, the image's report is asked, and cancels.
  EXPECT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_CANCELLED);
}

// A NULL image changes none of the outputs of the new calls.
TEST(CStreams, NullImageChangesNothing) {
  const Bytes picture = Picture();
  atlo_probe_info info{};
  info.width = 7;
  size_t written = 9;
  Bytes buffer(1000, 0xA5);
  Reader reader{&picture};
  Writer writer;
  const atlo_limits limits{1, 1};
  EXPECT_EQ(atlo_probe_memory(nullptr, picture.data(), picture.size(), &info), 0);
  EXPECT_EQ(atlo_probe_file(nullptr, "x.at", &info), 0);
  EXPECT_EQ(atlo_probe_read(nullptr, Read, &reader, &info), 0);
  EXPECT_EQ(atlo_image_load_read(nullptr, Read, &reader), 0);
  EXPECT_EQ(atlo_image_save_write(nullptr, Write, &writer), 0);
  EXPECT_EQ(atlo_image_save_buffer(nullptr, buffer.data(), buffer.size(), &written), 0);
  EXPECT_EQ(atlo_image_set_limits(nullptr, &limits), 0);
  EXPECT_EQ(atlo_image_set_report(nullptr, Report, nullptr), 0);
  EXPECT_EQ(atlo_image_palette_rgb(nullptr, buffer.data()), 0);
  EXPECT_EQ(atlo_image_bmp_size(nullptr), 0u);
  EXPECT_EQ(info.width, 7);
  EXPECT_EQ(written, 9u);
  EXPECT_EQ(reader.calls, 0);
  EXPECT_EQ(writer.calls, 0);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), 1000);

  // And a refused argument changes only the status.
  const Image image(atlo_image_new());
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  EXPECT_EQ(atlo_probe_memory(image.get(), picture.data(), picture.size(), nullptr), 0);
  EXPECT_EQ(atlo_image_load_read(image.get(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_save_write(image.get(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_save_buffer(image.get(), nullptr, 0, &written), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_ARGUMENT);
  EXPECT_EQ(atlo_image_width(image.get()), 3);
}

}  // namespace
