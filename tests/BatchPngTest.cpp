// atloconv-batch --format png and both, through the real program: each PNG
// is the library's PNG of its input (whose pixels the library's own tests
// hold against the BMP's), named, skipped, resumed, reported and refused by
// the rules of the BMPs.
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "BatchRun.h"
#include "Process.h"
#include "TempDir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using nlohmann::json;

// A 512-glyph picture of an odd width.
Bytes TwoBankPicture() {
  Bytes bytes = Concat({AtloHeader(7, 3, 10, atlo::FLAG_FONT | atlo::FLAG_512_CHARS), FontBlock(10, 512)});
  for (unsigned i = 0; i < 21; ++i)
    Append(bytes, {static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i * 13)});
  return bytes;
}

Bytes LibraryImage(const fs::path& input, bool png, int level = atlo::PNG_LEVEL_DEFAULT) {
  atlo::CAtloImage image;
  EXPECT_TRUE(image.Load(input.string().c_str(), nullptr));
  atlo::MemorySink sink;
  EXPECT_TRUE(png ? atlo::SavePng(image, sink, atlo::CallOptions{}, level) : image.SaveBmp(sink, nullptr));
  return sink.Take();
}

class BatchPng : public testing::Test {
 protected:
  void SetUp() override {
    if (!atlo::PngSupported()) GTEST_SKIP() << "this build has no PNG support";
  }
};

// Both formats from one load; a rerun skips what is up to date, output by
// output, and redoes a PNG that is missing or cut short.
TEST_F(BatchPng, BothFormatsAreWrittenReportedAndResumedOutputByOutput) {
  TempDir dir;
  Put(dir.path() / "tree" / "plain.at", SmallPicture(1, 80, 25));
  Put(dir.path() / "tree" / "deep" / "two.at", TwoBankPicture());
  Put(dir.path() / "tree" / "broken.at", {'A', 'T', 'L', 'O', 0x1A, 4, 0});
  ProgramResult run = Batch({"--format", "both", "--report", "r.jsonl", "tree"}, dir.path());
  EXPECT_EQ(run.exit_code, 2) << run.output;
  auto report = ReadReport(dir.path() / "r.jsonl");
  ASSERT_EQ(report.size(), 3u) << run.output;
  std::uint64_t written = 0;
  for (const char* name : {"tree/plain.at", "tree/deep/two.at"}) {
    SCOPED_TRACE(name);
    const json& line = report.at(name);
    const fs::path input = dir.path() / name;
    EXPECT_EQ(line.at("outcome"), "converted");
    EXPECT_EQ(line.at("output"), std::string(name) + ".BMP");
    EXPECT_EQ(line.at("png_output"), std::string(name) + ".PNG");
    const Bytes png = ReadFile(input.string() + ".PNG");
    EXPECT_EQ(ReadFile(input.string() + ".BMP"), LibraryImage(input, false));
    EXPECT_EQ(png, LibraryImage(input, true));
    EXPECT_EQ(line.at("png_bytes"), png.size());
    written += line.at("bytes").get<std::uint64_t>() + png.size();
  }
  EXPECT_EQ(report.at("tree/broken.at").at("outcome"), "load-failed");
  EXPECT_NE(run.output.find("Written " + std::to_string(written) + " bytes"), std::string::npos) << run.output;

  // One PNG gone, one cut short: only those are written again.
  fs::remove(dir.path() / "tree" / "plain.at.PNG");
  const fs::path cut = dir.path() / "tree" / "deep" / "two.at.PNG";
  const Bytes whole = ReadFile(cut.string());
  WriteFile(cut.string(), Bytes(whole.begin(), whole.end() - 1));
  run = Batch({"--format", "both", "--report", "r.jsonl", "tree/plain.at", "tree/deep"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  report = ReadReport(dir.path() / "r.jsonl");
  EXPECT_EQ(report.at("tree/plain.at").at("outcome"), "converted");
  EXPECT_EQ(ReadFile(cut.string()), whole);
  const std::uint64_t pngs = report.at("tree/plain.at").at("png_bytes").get<std::uint64_t>() + whole.size();
  EXPECT_NE(run.output.find("2 converted, 0 skipped"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Written " + std::to_string(pngs) + " bytes"), std::string::npos) << run.output;
  run = Batch({"--format", "both", "tree/plain.at", "tree/deep"}, dir.path());
  EXPECT_NE(run.output.find("0 converted, 2 skipped"), std::string::npos) << run.output;

  // PNG alone, at the fast level, under -o; the BMP report's members.
  run = Batch({"--format=png", "--png-level=1", "-o", "out", "--report", "p.jsonl", "tree/deep"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadFile((dir.path() / "out" / "two.at.PNG").string()),
            LibraryImage(dir.path() / "tree" / "deep" / "two.at", true, atlo::PNG_LEVEL_FAST));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "two.at.BMP"));
  const json line = ReadReport(dir.path() / "p.jsonl").at("tree/deep/two.at");
  EXPECT_EQ(line.at("output"), "out/two.at.PNG");
  EXPECT_FALSE(line.contains("png_output"));
}

// A PNG's name follows the BMP's rules: one found among the inputs is none,
// one named as a SOURCE or shared by two inputs is a bad command line, and
// one that cannot be written is a save failure with its own line.
TEST_F(BatchPng, PngNamesFollowTheBmpsRules) {
  TempDir dir;
  Put(dir.path() / "a" / "x.at", SmallPicture(1));
  Put(dir.path() / "b" / "x.at", SmallPicture(2));
  ProgramResult run = Batch({"--format", "png", "--all", "a"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  run = Batch({"--format", "png", "--all", "--force", "a"}, dir.path());
  EXPECT_NE(run.output.find("1 file: 1 converted"), std::string::npos) << run.output;  // x.at.PNG is no input
  run = Batch({"--format", "png", "a/x.at", "a/x.at.PNG"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("\"a/x.at.PNG\" is the PNG of \"a/x.at\""), std::string::npos) << run.output;
  run = Batch({"--format", "both", "-o", "out", "a", "b"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("would both be written to \"out/x.at.BMP\""), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(dir.path() / "out"));

  fs::create_directory(dir.path() / "b" / "x.at.PNG");  // the PNG's name is taken by a folder
  run = Batch({"--format", "both", "--report", "r.jsonl", "b"}, dir.path());
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_NE(run.output.find("Error saving PNG: b/x.at.PNG - "), std::string::npos) << run.output;
  const json line = ReadReport(dir.path() / "r.jsonl").at("b/x.at");
  EXPECT_EQ(line.at("outcome"), "save-failed");
  EXPECT_EQ(line.at("png_bytes"), 0);
  // The BMP written before it is in place, and counted as written.
  const Bytes bmp = ReadFile((dir.path() / "b" / "x.at.BMP").string());
  EXPECT_EQ(bmp, LibraryImage(dir.path() / "b" / "x.at", false));
  EXPECT_EQ(line.at("bytes"), bmp.size());
  EXPECT_NE(run.output.find("Written " + std::to_string(bmp.size()) + " bytes"), std::string::npos) << run.output;
  EXPECT_TRUE(FilesWith(dir.path(), ".atloconv-").empty());
}

}  // namespace
