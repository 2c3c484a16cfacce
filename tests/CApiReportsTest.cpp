// The reports that reach a C caller: only those that say something new,
// however large the picture, and a stream's load moving with its cells.
#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "CImage.h"

namespace {

using testing_support::AtloHeader;
using testing_support::Bytes;
using testing_support::Concat;

using Image = testing_support::CImage;

// 300 x 200 cells: 3,200 scan lines, a report for each row and line.
Bytes LargePicture() { return Concat({AtloHeader(300, 200, 16, 0), Bytes(std::size_t{300} * 200 * 2, 0x41)}); }

// Every report of a call: the percents of all, those of the reports that
// carry nothing else, and per stage (a text report) its count reports.
struct Seen {
  std::vector<std::int32_t> all;
  std::vector<std::int32_t> percents;
  std::vector<std::vector<std::int32_t>> counts{1};
  int calls = 0;
  bool done = false;
};

void Record(Seen& seen, std::uint32_t kinds, std::int32_t percent, std::int32_t current) {
  ++seen.calls;
  if ((kinds & ATLO_PROGRESS_TEXT) != 0) seen.counts.emplace_back();
  if ((kinds & ATLO_PROGRESS_PERCENT) != 0) seen.all.push_back(percent);
  if (kinds == ATLO_PROGRESS_PERCENT) seen.percents.push_back(percent);
  if ((kinds & ATLO_PROGRESS_COUNT) != 0) seen.counts.back().push_back(current);
  if ((kinds & ATLO_PROGRESS_DONE) != 0) seen.done = true;
}

int Report(void* user, uint32_t kinds, int32_t percent, const char*, int32_t current, int32_t) {
  Record(*static_cast<Seen*>(user), kinds, percent, current);
  return 0;
}

void Progress(void* user, uint32_t kinds, int32_t percent, const char*, int32_t current, int32_t) {
  Record(*static_cast<Seen*>(user), kinds, percent, current);
}

// No percent goes back, none is passed twice on its own, no stage passes
// more than 101 counts; the call still ends at 100 with the done report.
void ExpectFew(const Seen& seen) {
  EXPECT_TRUE(seen.done);
  ASSERT_FALSE(seen.all.empty());
  EXPECT_TRUE(std::is_sorted(seen.all.begin(), seen.all.end()));
  EXPECT_EQ(seen.all.back(), 100);
  EXPECT_LE(seen.percents.size(), 101u);
  EXPECT_EQ(std::adjacent_find(seen.percents.begin(), seen.percents.end()), seen.percents.end());
  for (const auto& counts : seen.counts) EXPECT_LE(counts.size(), 101u);
}

TEST(CReports, OnlyAChangedPercentReachesTheCallback) {
  const Bytes picture = LargePicture();
  const Image image(atlo_image_new());
  Seen load;
  ASSERT_EQ(atlo_image_set_report(image.get(), Report, &load), 1);
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  ExpectFew(load);
  Seen save;
  ASSERT_EQ(atlo_image_set_report(image.get(), Report, &save), 1);
  void* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(atlo_image_save_memory(image.get(), &data, &size, nullptr, nullptr), 1);
  atlo_free(data);
  ExpectFew(save);
  EXPECT_LT(save.calls, 400);  // of 6,400 the save makes
  // The 1.0 callback of a call is given the same few.
  Seen old;
  ASSERT_EQ(atlo_image_save_memory(image.get(), &data, &size, Progress, &old), 1);
  atlo_free(data);
  ExpectFew(old);
  EXPECT_EQ(old.calls, save.calls);
}

struct Stream {
  const Bytes* bytes;
  std::size_t at = 0;
};

size_t Read(void* user, void* data, size_t size) {
  auto* stream = static_cast<Stream*>(user);
  const std::size_t n = std::min(size, stream->bytes->size() - stream->at);
  std::memcpy(data, stream->bytes->data() + stream->at, n);
  stream->at += n;
  return n;
}

// A read callback has no length: the load's percent is that of the cells
// read, so a report between the ends comes while the input is still coming.
TEST(CReports, AStreamsPercentIsThatOfItsCellsRead) {
  const Bytes picture = LargePicture();
  const Image image(atlo_image_new());
  Seen seen;
  ASSERT_EQ(atlo_image_set_report(image.get(), Report, &seen), 1);
  Stream stream{&picture};
  ASSERT_EQ(atlo_image_load_read(image.get(), Read, &stream), 1);
  ExpectFew(seen);
  const auto between =
      std::count_if(seen.percents.begin(), seen.percents.end(), [](std::int32_t p) { return p > 0 && p < 100; });
  EXPECT_GT(between, 50);
}

}  // namespace
