// What a save asks of the system that its result does not show, traced
// through the outputs' table of calls: the data is synced before the rename
// makes the new file the only copy, and the write-back requests move on
// through a big output.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <atloconv/AtloImage.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"
#include "os/posix/OutputCalls.h"

using namespace atlo;

namespace {

using namespace testing_support;

struct Call {
  std::string what;  // "sync", "write-back" or "rename"
  int fd = -1;
  off_t from = 0;
  off_t size = 0;
};

// The calls of the save under way; one test at a time sets the table.
std::vector<Call> g_calls;

int TracedSync(int fd) {
  g_calls.push_back({"sync", fd});
  return ::fsync(fd);
}

void TracedWriteBack(int fd, off_t from, off_t size) { g_calls.push_back({"write-back", fd, from, size}); }

int TracedRename(int folder, const char* from, const char* to) {
  g_calls.push_back({"rename", -1});
  return ::renameat(folder, from, folder, to);
}

// Traces the outputs' calls for its life.
class Tracing {
 public:
  Tracing() : saved_(os::g_output_calls) {
    g_calls.clear();
    os::g_output_calls.sync = TracedSync;
    os::g_output_calls.write_back = TracedWriteBack;
    os::g_output_calls.rename = TracedRename;
  }
  Tracing(const Tracing&) = delete;
  Tracing& operator=(const Tracing&) = delete;
  ~Tracing() { os::g_output_calls = saved_; }

 private:
  os::OutputCalls saved_;
};

// Hears which descriptor the sink writes through.
class OpenedHook : public FileSinkHooks {
 public:
  void Opened(std::intptr_t handle) noexcept override { fd = static_cast<int>(handle); }
  int fd = -1;
};

// `size` bytes written to `name` in steps of `step`; the descriptor they
// went through.
int Save(const std::string& name, std::size_t size, std::size_t step) {
  OpenedHook hook;
  FileSink sink(name, &hook);
  sink.Open();
  const std::vector<std::uint8_t> chunk(step, 0x5A);
  for (std::size_t done = 0; done < size; done += step) sink.Write(chunk.data(), chunk.size());
  sink.Commit();
  return hook.fd;
}

TEST(OutputCalls, TheNewFileIsSyncedBeforeTheRenamePutsItInPlace) {
  TempDir dir;
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
    if (replacing) WriteFile(dir.File("out.bmp"), std::vector<std::uint8_t>(10, 1));
    const Tracing tracing;
    const int fd = Save(dir.File("out.bmp"), 1000, 1000);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].what, "sync");
    EXPECT_EQ(g_calls[0].fd, fd);
    EXPECT_EQ(g_calls[1].what, "rename");
    EXPECT_EQ(ReadFile(dir.File("out.bmp")).size(), 1000u);
  }
}

// One request for each 8 MiB as it is written, each beginning where the one
// before ended; what is left at the end goes with the sync.
TEST(OutputCalls, WriteBackMovesOnThroughABigOutput) {
  constexpr off_t kStep = off_t{8} << 20;
  TempDir dir;
  const Tracing tracing;
  const int fd = Save(dir.File("big.bmp"), std::size_t{25} << 20, std::size_t{1} << 20);
  std::vector<Call> requests;
  for (const Call& call : g_calls) {
    if (call.what == "write-back") requests.push_back(call);
  }
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].fd, fd);
    EXPECT_EQ(requests[i].from, static_cast<off_t>(i) * kStep);
    EXPECT_EQ(requests[i].size, kStep);
  }
  EXPECT_EQ(g_calls.back().what, "rename");
}

}  // namespace

#endif  // _WIN32
