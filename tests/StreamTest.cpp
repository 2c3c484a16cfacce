// The buffered streams at the edges of their buffers: with tiny buffers,
// every way a read or write can meet the buffer's end gives the bytes a plain
// copy gives.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "MemorySource.h"
#include "io/InputStream.h"
#include "io/OutputStream.h"

using namespace atlo;

namespace {

using testing_support::ChunkedSource;

using Bytes = std::vector<std::uint8_t>;

Bytes Random(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Sizes around the buffer's: 0 to 3 buffers and 2 more, then a large one.
std::vector<std::size_t> SizesAround(std::size_t buffer) {
  std::vector<std::size_t> sizes(3 * buffer + 3);
  std::iota(sizes.begin(), sizes.end(), std::size_t{0});
  sizes.push_back(50 * buffer + 1);
  return sizes;
}

TEST(Streams, WritesOfEverySizeAroundTheBufferArriveWhole) {
  for (const std::size_t buffer : {1u, 2u, 3u, 7u, 16u}) {
    for (const std::size_t first : {0u, 1u, 5u}) {  // where in the buffer the writes start
      SCOPED_TRACE(testing::Message() << "buffer " << buffer << ", first " << first);
      MemorySink sink;
      Bytes expected;
      {
        sink.Open();
        io::OutputStream out(sink, buffer);
        const Bytes lead = Random(first, 1);
        out.Write(lead.data(), lead.size());
        expected = lead;
        unsigned seed = 2;
        for (const std::size_t size : SizesAround(buffer)) {
          const Bytes part = Random(size, seed++);
          out.Write(part.data(), part.size());
          expected.insert(expected.end(), part.begin(), part.end());
          if (size <= buffer) {  // the same bytes again, drawn in place
            std::copy(part.begin(), part.end(), out.Append(size));
            expected.insert(expected.end(), part.begin(), part.end());
          }
        }
        out.Close();
      }
      ASSERT_EQ(sink.bytes(), expected);
    }
  }
}

TEST(Streams, ReadsOfEverySizeAroundTheBufferDeliverTheInput) {
  for (const std::size_t buffer : {1u, 2u, 3u, 7u, 16u}) {
    for (const std::size_t chunk : {1u, 5u, 1000000u}) {  // what one system read delivers
      SCOPED_TRACE(testing::Message() << "buffer " << buffer << ", chunk " << chunk);
      const std::vector<std::size_t> sizes = SizesAround(buffer);
      const std::size_t total = std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
      const Bytes input = Random(total + 7, 9);  // the last read wants more than is left
      ChunkedSource source(input.data(), input.size(), chunk);
      io::InputStream in(source, buffer);
      Bytes got;
      for (const std::size_t size : sizes) {
        Bytes part(size);
        ASSERT_EQ(in.Read(part.data(), size), size);
        got.insert(got.end(), part.begin(), part.end());
        ASSERT_EQ(in.Position(), got.size());
      }
      Bytes rest(64);
      const std::size_t n = in.Read(rest.data(), rest.size());  // ends in the middle of a refill
      ASSERT_EQ(n, 7u);
      got.insert(got.end(), rest.begin(), rest.begin() + 7);
      EXPECT_EQ(got, input);
      EXPECT_EQ(in.Read(rest.data(), 1), 0u);
    }
  }
}

TEST(Streams, FillServesInPlaceUpToTheBuffer) {
  const Bytes input = Random(40, 3);
  ChunkedSource source(input.data(), input.size(), 3);
  io::InputStream in(source, 8);
  Bytes got;
  while (in.Fill(5) != 0) {
    const std::size_t n = std::min<std::size_t>(in.Available(), 3);
    got.insert(got.end(), in.Data(), in.Data() + n);
    in.Skip(n);
  }
  EXPECT_EQ(got, input);
  EXPECT_EQ(in.Fill(100), 0u);
}

}  // namespace
