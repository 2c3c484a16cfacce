// The C interface: its refusals of bad arguments, its ids and texts, and a
// conversion from memory to memory that gives the bytes the C++ interface
// gives.
#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "CImage.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "image/MessageTable.h"

namespace {

using testing_support::AtloHeader;
using testing_support::Bytes;

using Image = testing_support::CImage;

// Drives the C calls on image handles and compares the return value, status id, status text and
// sizes after each step. Most tests share the two-cell picture built in memory, so a load succeeds
// without a file and a later refusal can be seen to leave it alone. The status belongs to the
// handle and is replaced by the next call, so each check has to follow directly on the call it is
// about. Two tests go below the C calls: one walks the message table, the other feeds CAtloImage
// sources and sinks that throw. The last test runs one example through both interfaces and
// compares the bytes.
Image NewImage() {
  Image image(atlo_image_new());
  EXPECT_NE(image, nullptr);
  return image;
}

// A file that cannot be opened gives empty bytes and no error, so a caller has to check for
// emptiness before it compares anything.
Bytes ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small valid picture: 2 x 1 cells, plain rows.
Bytes SmallPicture() { return testing_support::Concat({AtloHeader(2, 1, 16, 0), Bytes{'A', 0x1F, 'B', 0x2E}}); }

TEST(CInterface, RefusesEveryBadArgumentWithAResultAndNoChange) {
  const Bytes picture = SmallPicture();
  // The variable holds its own address, a value no allocation could return, so any write by the
  // refused save shows in the comparison below.
  void* data = &data;  // a NULL image leaves both as they are
  size_t size = 7;
  // A null image: every call gives its failure value.
  EXPECT_EQ(atlo_image_load_file(nullptr, "x.at", nullptr, nullptr), 0);
  // Data and size are valid here, so the null image alone is the reason for the refusal.
  EXPECT_EQ(atlo_image_load_memory(nullptr, picture.data(), picture.size(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_save_file(nullptr, "x.bmp", nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_save_memory(nullptr, &data, &size, nullptr, nullptr), 0);
  EXPECT_EQ(data, &data);
  EXPECT_EQ(size, 7u);
  // There is no image to keep a status in, so the status calls answer for the null handle itself
  // with the argument error and a text that is not empty.
  EXPECT_EQ(atlo_image_status_id(nullptr), ATLO_MSG_ERR_ARGUMENT);
  EXPECT_STRNE(atlo_image_status_text(nullptr), "");
  EXPECT_EQ(atlo_image_width(nullptr), 0);
  EXPECT_EQ(atlo_image_height(nullptr), 0);
  EXPECT_EQ(atlo_image_font_height(nullptr), 0);
  EXPECT_EQ(atlo_image_flags(nullptr), 0u);
  // Both release calls accept NULL and do nothing, as free does, so cleanup code needs no test of
  // its own.
  atlo_image_free(nullptr);
  atlo_free(nullptr);

  // A loaded image: a refused call changes the status only.
  const Image image = NewImage();
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  // The calls are plain function pointers, which only lambdas without captures convert to. Each
  // row therefore declares the locals it needs inside its own body.
  struct Case {
    const char* what;
    int (*call)(atlo_image*);
  };
  const Case cases[] = {
      {"load from a null name", [](atlo_image* i) { return atlo_image_load_file(i, nullptr, nullptr, nullptr); }},
      {"load from null data with a size",
       [](atlo_image* i) { return atlo_image_load_memory(i, nullptr, 5, nullptr, nullptr); }},
      {"save to a null name", [](atlo_image* i) { return atlo_image_save_file(i, nullptr, nullptr, nullptr); }},
      {"save to memory without a place for the bytes",
       [](atlo_image* i) {
         // The place for the size is valid, so only the missing place for the bytes can cause the
         // refusal. The next row turns this round.
         size_t n = 0;
         return atlo_image_save_memory(i, nullptr, &n, nullptr, nullptr);
       }},
      {"save to memory without a place for the size",
       [](atlo_image* i) {
         void* bytes = nullptr;
         return atlo_image_save_memory(i, &bytes, nullptr, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(image.get()), 0);
    EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_ARGUMENT);
    // The fixed text of this id is empty, as the next test shows, so the text naming NULL has to
    // be made by the refused call.
    EXPECT_NE(std::strstr(atlo_image_status_text(image.get()), "NULL"), nullptr);
    // The 2 x 1 size must outlast every row, since all rows work on the same image one after the
    // other.
    EXPECT_EQ(atlo_image_width(image.get()), 2);
    EXPECT_EQ(atlo_image_height(image.get()), 1);
  }
}

// One image goes through the outcomes in turn, so each step also shows that a new status replaces
// the one before. The order matters: the save without cells relies on the failed load just before
// it.
TEST(CInterface, GivesTheIdAndTextOfEachKindOfOutcome) {
  const testing_support::TempDir dir;
  const Image image = NewImage();
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_NONE);
  EXPECT_STREQ(atlo_image_status_text(image.get()), "");

  // Empty memory is a load like any other: no Atlo file.
  EXPECT_EQ(atlo_image_load_memory(image.get(), nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_ID_MISMATCH);
  EXPECT_STREQ(atlo_image_status_text(image.get()), atlo_message_text(ATLO_MSG_ERR_ID_MISMATCH));

  // The header promises 2 x 1 cells, which are 4 bytes of character and attribute, and none
  // follow. The id is right, so the load fails as truncated and not as a wrong id.
  const Bytes cut_short = AtloHeader(2, 1, 16, 0);
  EXPECT_EQ(atlo_image_load_memory(image.get(), cut_short.data(), cut_short.size(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_TRUNCATED);

  const std::string missing = dir.File("missing.at");
  EXPECT_EQ(atlo_image_load_file(image.get(), missing.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_FILE);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // What follows the colon is the system's own wording and is left unchecked.
  EXPECT_EQ(std::string(atlo_image_status_text(image.get())).rfind("Cannot open \"" + missing + "\": ", 0), 0u);

  // A failed load leaves no cells: nothing to save.
  void* data = nullptr;
  size_t size = 0;
  EXPECT_EQ(atlo_image_save_memory(image.get(), &data, &size, nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_NO_IMAGE);
  EXPECT_EQ(data, nullptr);

  // The same handle loads a good picture after three failed loads and a failed save, so no failure
  // makes an image unusable.
  const Bytes picture = SmallPicture();
  EXPECT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_OK);
  EXPECT_STREQ(atlo_image_status_text(image.get()), "OK");

  // File and argument failures have no fixed text, because theirs names the file or the argument
  // and exists only in the image's status.
  EXPECT_STREQ(atlo_message_text(ATLO_MSG_ERR_FILE), "");
  EXPECT_STREQ(atlo_message_text(ATLO_MSG_ERR_ARGUMENT), "");
}

// The ids of the fixed texts are exactly the table's, each text its own.
TEST(CInterface, EveryMessageIdHasATextOfItsOwn) {
  // The scan checks both directions: a listed id must have a text and an unlisted one must give an
  // empty string. It must not give NULL, from which no std::string can be built. An id of 10000 or
  // more would lie outside the scan.
  std::vector<std::string> texts;
  for (unsigned id = 0; id < 10000; ++id) {
    const std::string text = atlo_message_text(id);
    const bool listed = std::any_of(atlo::image::kMessages.begin(), atlo::image::kMessages.end(),
                                    [&](const atlo::image::Message& m) { return m.id == id; });
    EXPECT_EQ(!text.empty(), listed) << id;
    if (!text.empty()) texts.push_back(text);
  }
  // Sorting brings equal texts next to each other, so adjacent_find reaches the end only if no two
  // ids share a text.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
}

// A source or sink of a caller's that fails with `error`.
template <typename Error>
struct FailingSource final : atlo::ReadSource {
  explicit FailingSource(Error e) : error(std::move(e)) {}
  // The member has the type Error, so the exception keeps its full type. Held as a std::exception,
  // a std::bad_alloc would be sliced and could no longer be caught as what it is.
  std::size_t ReadSome(std::uint8_t*, std::size_t) override { throw error; }
  std::uint64_t Length() override { return 0; }
  void Close() override {}
  Error error;
};
template <typename Error>
struct FailingSink final : atlo::WriteSink {
  // The template argument is deduced from the constructor's argument, so the rows below can pass
  // an exception without naming its type.
  explicit FailingSink(Error e) : error(std::move(e)) {}
  void Write(const std::uint8_t*, std::size_t) override { throw error; }
  void Commit() override {}
  void Abandon() noexcept override {}
  Error error;
};

// The id is set where the status is: a caller's std::bad_alloc is the
// operation's own out-of-memory failure, and any other failure of a
// caller's source or sink a file's, whatever its text says.
TEST(CInterface, StatusIdsAreSetWithTheirStatus) {
  const Bytes picture = SmallPicture();
  struct Case {
    const char* what;
    // The function gets an image that already holds a picture. Without cells a save would fail for
    // want of an image before it reached the sink.
    bool (*run)(atlo::CAtloImage&);
    unsigned id;
    std::string text;
  };
  const std::string truncated = atlo::MessageText(atlo::IDS_ERR_TRUNCATED);
  const Case cases[] = {
      {"load out of memory",
       [](atlo::CAtloImage& image) {
         FailingSource source(std::bad_alloc{});
         return image.Load(source, nullptr);
       },
       atlo::IDS_ERR_OUT_OF_MEMORY, atlo::MessageText(atlo::IDS_ERR_OUT_OF_MEMORY)},
      {"save out of memory",
       [](atlo::CAtloImage& image) {
         FailingSink sink(std::bad_alloc{});
         return image.SaveBmp(sink, nullptr);
       },
       atlo::IDS_ERR_SAVE_OUT_OF_MEMORY, atlo::MessageText(atlo::IDS_ERR_SAVE_OUT_OF_MEMORY)},
      {"a caller's exception that reads as a message",
       [](atlo::CAtloImage& image) {
         // The text equals that of a truncated file, so an id worked out from the text would come
         // out as truncated. The expected id is the file error.
         FailingSource source(std::runtime_error(atlo::MessageText(atlo::IDS_ERR_TRUNCATED)));
         return image.Load(source, nullptr);
       },
       atlo::IDS_ERR_FILE, truncated},
      {"a caller's file error",
       [](atlo::CAtloImage& image) {
         // The three parts become the sentence Cannot write "out": No room. with the quotes, the
         // colon and the full stop added.
         FailingSink sink(atlo::FileError("write", "out", "No room"));
         return image.SaveBmp(sink, nullptr);
       },
       atlo::IDS_ERR_FILE, "Cannot write \"out\": No room."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    atlo::CAtloImage image;
    atlo::MemorySource source(picture.data(), picture.size());
    ASSERT_TRUE(image.Load(source, nullptr));
    EXPECT_FALSE(c.run(image));
    EXPECT_EQ(image.m_nStatusId, c.id);
    EXPECT_EQ(image.m_strStatus, c.text);
    // None of these failures comes from a file the library opened itself, so there is no system
    // number to report.
    EXPECT_EQ(image.m_nSystemError, 0);
  }
}

// A failure of the library's own file keeps the system's error number.
TEST(CInterface, FileFailureGivesTheSystemErrorNumber) {
  const testing_support::TempDir dir;
  const Image image = NewImage();
  const std::string missing = dir.File("missing.at");
  EXPECT_EQ(atlo_image_load_file(image.get(), missing.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_FILE);
  EXPECT_EQ(atlo_image_system_error(image.get()), 2);  // ENOENT, ERROR_FILE_NOT_FOUND
  // The failed load left no cells, so the save is refused for that reason and not for its folder
  // name. The number must go back to 0 and not keep the 2 of the load.
  const std::string folder = dir.File("");
  EXPECT_EQ(atlo_image_save_file(image.get(), folder.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_NO_IMAGE);
  EXPECT_EQ(atlo_image_system_error(image.get()), 0);
  EXPECT_EQ(atlo_image_system_error(nullptr), 0);
}

// Filled by Count through the user pointer, so the object has to outlive the call it is passed to.
struct Reports {
  int calls = 0;
  bool done = false;
};

void Count(void* user, uint32_t kinds, int32_t, const char*, int32_t, int32_t) {
  auto* reports = static_cast<Reports*>(user);
  ++reports->calls;
  // The kinds are bits that may come together, so the done bit is masked out and not compared with
  // the whole value.
  if ((kinds & ATLO_PROGRESS_DONE) != 0) reports->done = true;
}

TEST(CInterface, ConvertsMemoryToTheBytesOfTheCppInterface) {
  const std::string input = std::string(ATLOCONV_EXAMPLES) + "/twobank.at";
  const Bytes file = ReadAll(input);
  ASSERT_FALSE(file.empty());

  // The C++ interface makes the expected bytes first, from the same input and without a progress
  // callback, so the callback may not change the result either.
  atlo::CAtloImage expected_image;
  atlo::MemorySource source(file.data(), file.size());
  atlo::MemorySink sink;
  ASSERT_TRUE(expected_image.Load(source, nullptr));
  ASSERT_TRUE(expected_image.SaveBmp(sink, nullptr));

  const Image image = NewImage();
  Reports load_reports;
  ASSERT_EQ(atlo_image_load_memory(image.get(), file.data(), file.size(), Count, &load_reports), 1);
  EXPECT_GT(load_reports.calls, 0);
  EXPECT_TRUE(load_reports.done);
  EXPECT_EQ(atlo_image_width(image.get()), expected_image.m_nWidth);
  EXPECT_EQ(atlo_image_height(image.get()), expected_image.m_nHeight);
  EXPECT_EQ(atlo_image_font_height(image.get()), expected_image.m_nFontHeight);
  // Each flag is masked out on its own, so other bits do not disturb the comparison. The font flag
  // is the opposite of m_bDefaultFont: it is set when the file brings its own font.
  EXPECT_EQ(atlo_image_flags(image.get()) & ATLO_FLAG_512_CHARS, expected_image.m_b512Chars ? ATLO_FLAG_512_CHARS : 0u);
  EXPECT_EQ(atlo_image_flags(image.get()) & ATLO_FLAG_FONT, expected_image.m_bDefaultFont ? 0u : ATLO_FLAG_FONT);

  void* data = nullptr;
  size_t size = 0;
  // A fresh object for the save: the done mark left by the load would otherwise satisfy the check
  // below.
  Reports save_reports;
  ASSERT_EQ(atlo_image_save_memory(image.get(), &data, &size, Count, &save_reports), 1);
  // The caller owns the returned block and must give it back through atlo_free. Taking ownership
  // here releases it even when an assertion below leaves the test early.
  const std::unique_ptr<void, void (*)(void*)> owned(data, atlo_free);
  EXPECT_TRUE(save_reports.done);
  // This has to stop the test on a difference, because memcmp would otherwise read past the
  // shorter block.
  ASSERT_EQ(size, sink.bytes().size());
  EXPECT_EQ(std::memcmp(data, sink.bytes().data(), size), 0);

  // The file calls write the same bytes.
  const testing_support::TempDir dir;
  const std::string output = dir.File("out.bmp");
  ASSERT_EQ(atlo_image_load_file(image.get(), input.c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(atlo_image_save_file(image.get(), output.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(ReadAll(output), sink.bytes());
}

}  // namespace
