// Loads arbitrary bytes as an Atlo file from a real file, through the
// library's file source, and saves what loads over a real file, through its
// file sink, with a fault injected where the input chooses: a read that
// fails or finds the file ending early, and a write, an open or a commit
// that fails, a write after storing part of its bytes. Checks that a load
// whose reads were merely short, or whose fault never struck, is the load of
// the whole input from memory, that a failed load or save reports the fault,
// and that a failed save leaves the folder as it was: an earlier file of the
// output's name unchanged, and no other file; a save that succeeds leaves
// exactly the bytes of a save to memory.
//
// The input's last three bytes are also its options (see OptionByte):
//   last        bit 0     an earlier file of the output's name exists
//               bits 1-2  the read fault (kReadFaults)
//               bits 3-7  the read it strikes, counting from 0
//   second-last bits 0-2  the write fault (kWriteFaults)
//               bit 3     the write it strikes (kInWrite), counting from 0
//               bits 4-7  the sixteenths of that write that get stored
//   third-last            the most a read delivers; 0 for no limit
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Checks.h"
#include "FaultyStreams.h"
#include "FuzzInput.h"
#include "TempDir.h"

using namespace atlo;
using fuzzing::Check;
using fuzzing::ReadFault;
using fuzzing::WriteFault;

namespace {

// Pictures up to this many cell lines are saved: 512 KiB of pixels, more
// than one write of the output stream's buffer.
constexpr std::uint64_t kMaxSavedCellLines = std::uint64_t{1} << 17;

constexpr std::array<ReadFault, 4> kReadFaults = {ReadFault::kNone, ReadFault::kFail, ReadFault::kEndEarly,
                                                  ReadFault::kNone};
// A save that succeeds syncs its file, which costs milliseconds on a disk:
// one in eight.
constexpr std::array<WriteFault, 8> kWriteFaults = {WriteFault::kNone,     WriteFault::kAfterOpen, WriteFault::kInWrite,
                                                    WriteFault::kInWrite,  WriteFault::kInWrite,   WriteFault::kInWrite,
                                                    WriteFault::kAtCommit, WriteFault::kAtCommit};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One folder for the process, removed at its exit.
  static const testing_support::TempDir folder;
  const std::uint8_t first = fuzzing::OptionByte(data, size, 0);
  const std::uint8_t second = fuzzing::OptionByte(data, size, 1);
  const std::uint8_t third = fuzzing::OptionByte(data, size, 2);
  const bool old_file = (first & 1u) != 0;
  const ReadFault read_fault = kReadFaults[(first >> 1) & 3u];
  const WriteFault write_fault = kWriteFaults[second & 7u];
  const std::size_t chunk = third == 0 ? static_cast<std::size_t>(-1) : third;

  const std::string in = folder.File("in.at");
  const std::string out = folder.File("out.bmp");
  testing_support::WriteFile(in, std::vector<std::uint8_t>(data, data + size));
  const std::vector<std::uint8_t> old = {'o', 'l', 'd', first, second};
  if (old_file) testing_support::WriteFile(out, old);
  const std::vector<std::string> before = folder.List();

  // What the load must give unless a fault strikes.
  CAtloImage expected;
  MemorySource whole(data, size);
  expected.Load(whole, nullptr);

  CAtloImage image;
  FileSource file(in);
  fuzzing::FaultySource source(file, chunk, read_fault, first >> 3);
  const bool loaded = image.Load(source, nullptr);
  if (source.fired() && read_fault == ReadFault::kFail) {
    Check(!loaded && image.m_strStatus == fuzzing::FaultySource::FailureText());
  } else if (source.fired() && !loaded) {
    Check(image.m_Rows.empty() && image.m_strStatus != "OK");  // the file ended too early
  } else {
    // No fault, or the file ended after all the load needed.
    fuzzing::CheckSameLoad(image, expected);
  }

  const auto cell_lines = static_cast<std::uint64_t>(image.m_nWidth) * static_cast<std::uint64_t>(image.m_nHeight) *
                          static_cast<std::uint64_t>(image.m_nFontHeight);
  if (loaded && cell_lines != 0 && cell_lines <= kMaxSavedCellLines) {
    MemorySink memory;
    Check(expected.SaveBmp(memory, nullptr));
    FileSink file_sink(out);
    fuzzing::FaultySink sink(file_sink, write_fault, (second >> 3) & 1u, second >> 4);
    const bool saved = image.SaveBmp(sink, nullptr);
    if (sink.fired()) {
      Check(!saved && image.m_strStatus == fuzzing::FaultySink::FailureText());
      Check(folder.List() == before);
      if (old_file) Check(testing_support::ReadFile(out) == old);
    } else {
      Check(saved);
      Check(testing_support::ReadFile(out) == memory.bytes());
      Check(folder.List() == std::vector<std::string>{"in.at", "out.bmp"});
    }
  } else {
    Check(folder.List() == before);
  }
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  return 0;
}
