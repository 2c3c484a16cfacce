// Runs the built program and compares its exact output, exit code and files.
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "AtloBuilder.h"
#include "ConsoleText.h"
#include "Process.h"
#include "ReferenceRender.h"
#include "SystemTexts.h"
#include "TempDir.h"
#include "common/os/Account.h"

using namespace atlo;

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Starts the built program in a temporary folder, then compares its console output, its exit code
// and the names and sizes of the files left behind. The helpers put the expected output together
// in the order the program prints it: banner, load progress, summary, save progress. The inputs
// are built byte by byte, so sizes and counters can be worked out by hand, and the larger or real
// pictures are compared with a reference rendering. The exit codes seen here are 0 for success, 1
// for bad syntax, 2 for a failed load, 3 for a failed save and 4 for the usage text.
std::string Banner() {
  std::string banner = "Atlo to BMP converter V1.00\nCopyright (c) 2026 the Atloconv developers.\n\n";
  char name[atloconv::common::os::kAccountNameBuffer];
  // The name comes from the account running the test, so the expected text fits any machine. The
  // line is left out when no name can be read.
  if (atloconv::common::os::CurrentAccountName(name)) banner += "Registered to " + std::string(name) + ".\n\n";
  return banner;
}

// Each text on the progress line comes after kBlank, so the expected output holds every
// intermediate state and not just the last one.
std::string Show(const std::string& text) { return kBlank + text; }

// The bare stage name comes first, then one text per step. Counter("Palette", 16) gives Palette,
// then Palette - 1/16 up to Palette - 16/16, which makes 17 texts.
std::string Counter(const std::string& stage, int total) {
  std::string line = Show(stage);
  for (int n = 1; n <= total; ++n) line += Show(stage + " - " + std::to_string(n) + "/" + std::to_string(total));
  return line;
}

// What the progress line shows for a successful load.
std::string LoadDisplay(bool palette, bool font, const std::string& image, int rows) {
  // The stages follow the order of the load: header, palette, font, cells. An empty image name
  // stands for a file without cells, whose image stage does not appear at all.
  std::string line = Show("Open") + Show("Header");
  if (palette) line += Counter("Palette", 16);
  if (font) line += Show("Font");
  if (!image.empty()) line += Counter(image, rows);
  return line + Show("Close") + kBlank;
}

// The count is in scan lines, not in rows of cells: 25 rows with a font height of 16 give 400.
std::string SaveDisplay(int lines) {
  return Show("Create") + Show("Header") + Counter("Image", lines) + Show("Close") + kBlank;
}

// Width and height are in cells, and a file without a picture reports 0x0.
std::string Summary(int w, int h, int chars, bool palette, bool font) {
  return "Atlo Size:" + std::to_string(w) + "x" + std::to_string(h) + ", Chars:" + std::to_string(chars) +
         ", Palette:" + (palette ? "Yes" : "No") + ", Font:" + (font ? "Yes" : "No") + "\n";
}

// An 80 x 25 picture with a palette of its own and compressed rows: every
// row is one RUN_BOTH of 64 cells and one of 16.
Bytes Logo() {
  Bytes bytes = Concat({AtloHeader(80, 25, 16, FLAG_PALETTE | FLAG_COMPRESSED | FLAG_NO_BLINK), PaletteBlock()});
  // In a run byte such as 0xFF the low six bits hold the length less one: 63 gives 64 cells, and
  // the 15 in 0xCF gives 16, together the 80 of a row. The character and attribute follow. The
  // first run changes from A to Y down the picture, so swapped rows would differ.
  for (int r = 0; r < 25; ++r) Append(bytes, {0xFF, static_cast<std::uint8_t>('A' + r), 0x1E, 0xCF, 0xB1, 0x9F});
  return bytes;
}

// Each test gets a new folder, which is also the program's working folder. Relative names on the
// command line therefore land there, and a listing shows everything the program left.
class EndToEnd : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) {
    return RunProgram(ATLOCONV_PROGRAM, args, dir_.path().string());
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  void Write(const std::string& name, const Bytes& bytes) const { WriteFile(File(name), bytes); }

  TempDir dir_;
};

TEST_F(EndToEnd, NoArgumentsPrintsUsage) {
  const ProgramResult run = Run({});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.output, Banner() + "Usage:\n  Atloconv <Filename.AT> [<Filename.BMP>]\n");
  // Even the usage and error texts go to standard output, so the error stream has to stay empty.
  EXPECT_EQ(run.errors, "");
}

TEST_F(EndToEnd, HelpAndVersionOnlyAsTheOneArgument) {
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.output.starts_with(Banner() + "Usage:\n  Atloconv <Filename.AT> [<Filename.BMP>]\n\n"));
  EXPECT_NE(help.output.find("Exit codes:\n  0  "), std::string::npos);
  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The version text is the first part of the banner only, without the blank line and the account
  // name.
  EXPECT_EQ(version.output, "Atlo to BMP converter V1.00\nCopyright (c) 2026 the Atloconv developers.\n");
  // Anywhere else, or spelt as a path, each is a file name.
  for (const std::string option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    Write(option, Logo());
    // The leading ./ makes the argument differ from the option while it still names the same file.
    const ProgramResult file = Run({"./" + option});
    EXPECT_EQ(file.exit_code, 0);
    // 80 x 25 cells of 8 x 16 pixels make 640 x 400. At 4 bits a pixel a scan line takes 320
    // bytes, so the file has 118 bytes of headers and colours and 128000 of pixels.
    EXPECT_EQ(fs::file_size(File(option + ".BMP")), 128118u);
    const ProgramResult two = Run({option, option + ".out.bmp"});
    EXPECT_EQ(two.exit_code, 0);
    EXPECT_TRUE(two.output.starts_with(Banner() + "Loading ATLO...\n")) << two.output;
    EXPECT_EQ(fs::file_size(File(option + ".out.bmp")), 128118u);
  }
  EXPECT_TRUE(dir_.List() == (std::vector<std::string>{"--help", "--help.BMP", "--help.out.bmp", "--version",
                                                       "--version.BMP", "--version.out.bmp"}));
}

TEST_F(EndToEnd, ThreeArgumentsAreRefusedWithoutOpeningAnything) {
  // None of these files exists, so exit code 1 instead of 2 shows that the arguments are counted
  // before the input is opened.
  const ProgramResult run = Run({"a.at", "b.bmp", "c"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, Banner() + "Invalid command line syntax.\n");
  EXPECT_TRUE(dir_.List().empty());
}

TEST_F(EndToEnd, MissingInputNamesTheFileAsTyped) {
  // The message repeats the relative name from the command line, not a full path. The system's
  // reason comes from a helper, since its wording differs between platforms.
  const ProgramResult run = Run({"missing.at"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, Banner() + "Loading ATLO...\n" + Show("Open") + Show("ERROR") + kBlank +
                            "Error loading Atlo: missing.at\n- Cannot open \"missing.at\": " + NoSuchFile() + ".\n");
}

TEST_F(EndToEnd, WrongIdIsNotAnAtloFile) {
  // More bytes than the id needs, so the refusal comes from their values and not from a file that
  // is too short. The failure therefore shows after the Header stage, where a missing file fails
  // at Open.
  Write("BAD.AT", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0});
  const ProgramResult run = Run({"BAD.AT"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, Banner() + "Loading ATLO...\n" + Show("Open") + Show("Header") + Show("ERROR") + kBlank +
                            "Error loading Atlo: BAD.AT\n- Not an Atlo file (ID mismatch).\n");
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"BAD.AT"}));
}

TEST_F(EndToEnd, ConvertsAndShowsEveryStepByteForByte) {
  Write("LOGO.AT", Logo());
  const ProgramResult run = Run({"LOGO.AT"});
  EXPECT_EQ(run.exit_code, 0);
  // 16 palette steps and 25 rows are counted on loading, 400 scan lines on saving. The NO_BLINK
  // flag in the input keeps the blinking warning out of this output.
  EXPECT_EQ(run.output, Banner() + "Loading ATLO...\n" + LoadDisplay(true, false, "Image (compressed)", 25) +
                            Summary(80, 25, 256, true, false) + "Saving BMP...\n" + SaveDisplay(400));
  EXPECT_EQ(fs::file_size(File("LOGO.AT.BMP")), 128118u);
}

TEST_F(EndToEnd, OutputNames) {
  const Bytes picture = Concat({AtloHeader(1, 1, 16, FLAG_NO_BLINK), {0x41, 0x1E}});
  // Without a second argument, .BMP is added to the whole input name, in capitals whatever the
  // case of the input. A second argument is used exactly as given, with no extension added.
  struct Case {
    std::vector<std::string> args;
    const char* output;
  };
  const Case cases[] = {
      {{"LOGO.AT"}, "LOGO.AT.BMP"},
      {{"LOGO"}, "LOGO.BMP"},
      {{"logo.at"}, "logo.at.BMP"},
      {{"logo.at", "picture"}, "picture"},
  };
  for (const Case& c : cases) {
    // Each row has a folder of its own, so the files of an earlier row cannot appear in its
    // listing.
    TempDir dir;
    WriteFile(dir.File(c.args[0]), picture);
    const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, c.args, dir.path().string());
    EXPECT_EQ(run.exit_code, 0) << c.output;
    std::vector<std::string> expected{c.args[0], c.output};
    // The listing comes back sorted, so the expected names must be sorted too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.List(), expected);
  }
}

TEST_F(EndToEnd, BlinkingPictureGetsAWarningAndIsSaved) {
  // The flags are 0, so blinking is on and the top bit of attribute 0x9E means blink. The colours
  // left are background 1 and foreground 14.
  Write("blink.at", Concat({AtloHeader(1, 1, 16, 0), {0x41, 0x9E}}));
  const ProgramResult run = Run({"blink.at", "blink.bmp"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, Banner() + "Loading ATLO...\n" + LoadDisplay(false, false, "Image", 1) +
                            Summary(1, 1, 256, false, false) + "Saving BMP...\n" +
                            "Warning: Atlo has blinking enabled, blinking not supported in BMP.\n" + SaveDisplay(16));
  // Scan line 4 of 'A' with the blink bit dropped: background 1, not 9.
  const Bytes bmp = ReadFile(File("blink.bmp"));
  // One cell is 8 x 16 pixels at 4 bits each: 16 scan lines of 4 bytes make 64, after the 118
  // bytes in front of the pixels.
  ASSERT_EQ(bmp.size(), 118u + 64);
  EXPECT_EQ(Bytes(bmp.begin() + 118 + 44, bmp.begin() + 118 + 48), (Bytes{0x1E, 0xE1, 0xEE, 0x11}));
}

TEST_F(EndToEnd, FileWithoutImageSavesNothing) {
  struct Case {
    Bytes bytes;
    std::string expected_tail;
  };
  // Having nothing to save is no failure: the program prints this notice, ends with 0 and creates
  // no file. When blinking is on as well, the warning comes before the notice.
  const std::string notice = "Atlo has no image (Palette or Font only), saving to BMP not possible.\n";
  const std::string warning = "Warning: Atlo has blinking enabled, blinking not supported in BMP.\n";
  const Case cases[] = {
      {Concat({AtloHeader(0, 0, 16, FLAG_PALETTE | FLAG_NO_BLINK), PaletteBlock()}),
       LoadDisplay(true, false, "", 0) + Summary(0, 0, 256, true, false) + "Saving BMP...\n" + notice},
      {Concat({AtloHeader(0, 0, 8, FLAG_FONT | FLAG_512_CHARS), FontBlock(8, 512)}),
       LoadDisplay(false, true, "", 0) + Summary(0, 0, 512, false, true) + "Saving BMP...\n" + warning + notice},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.File("only.at"), c.bytes);
    const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"only.at"}, dir.path().string());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, Banner() + "Loading ATLO...\n" + c.expected_tail);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"only.at"}));
  }
}

TEST_F(EndToEnd, MissingOutputFolderFailsWithExitCodeThree) {
  Write("LOGO.AT", Logo());
  // The folder does not exist and the program must not create it. The load has succeeded by then,
  // so the summary is printed and the failure belongs to the save.
  const ProgramResult run = Run({"LOGO.AT", "nowhere/out.bmp"});
  EXPECT_EQ(run.exit_code, 3);
  const std::string tail =
      Summary(80, 25, 256, true, false) + "Saving BMP...\n" + Show("Create") + Show("ERROR") + kBlank +
      "Error saving BMP: nowhere/out.bmp\n- Cannot create \"nowhere/out.bmp\": " + NoSuchFolder() + ".\n";
  EXPECT_TRUE(run.output.ends_with(tail)) << run.output.substr(run.output.size() - 300);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"LOGO.AT"}));
}

TEST_F(EndToEnd, PictureTooLargeForBmpIsASaveError) {
  if (RunningWrapped()) GTEST_SKIP() << "loads 134 MB of cells: too slow under a wrapper";
  // 65535 x 1025 cells of 16 scan lines: just over what the BMP size fields
  // can count (65535 x 1024 x 16 would still fit).
  Bytes bytes = AtloHeader(65535, 1025, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
  Bytes row;
  for (int i = 0; i < 1023; ++i) Append(row, {0xFF, 0x20, 0x07});
  // 0xFE is a run of 63 cells: 1023 x 64 + 63 = 65535. A full run of 64 would pass the end of the
  // row by one cell.
  Append(row, {0xFE, 0x20, 0x07});
  for (int r = 0; r < 1025; ++r) Append(bytes, row);
  Write("big.at", bytes);
  const ProgramResult run = Run({"big.at"});
  EXPECT_EQ(run.exit_code, 3);
  // No Create stage stands between the heading and the error, so the size is refused before any
  // output file is begun.
  EXPECT_TRUE(run.output.ends_with(Summary(65535, 1025, 256, false, false) + "Saving BMP...\n" +
                                   "Error saving BMP: big.at.BMP\n- Atlo is too large to save as BMP.\n"))
      << run.output.substr(run.output.size() - 200);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"big.at"}));
}

TEST_F(EndToEnd, OutputNameEqualToInputReplacesTheInput) {
  Write("same.at", Logo());
  // The input has to be read completely before its name is given to the output. The size of the
  // BMP shows that the replacement took place.
  const ProgramResult run = Run({"same.at", "same.at"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(fs::file_size(File("same.at")), 128118u);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"same.at"}));
}

TEST_F(EndToEnd, ExistingOutputIsReplaced) {
  Write("LOGO.AT", Logo());
  // The old file is longer than the new one, so writing over its start without cutting it would
  // leave 300000 bytes.
  Write("LOGO.AT.BMP", Bytes(300000, 0x55));
  const ProgramResult run = Run({"LOGO.AT"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(fs::file_size(File("LOGO.AT.BMP")), 128118u);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"LOGO.AT", "LOGO.AT.BMP"}));
}

TEST_F(EndToEnd, DeviceAsOutputIsWrittenDirectly) {
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  Write("LOGO.AT", Logo());
  // A device cannot be replaced by a finished temporary file as an ordinary output can. The
  // listing also shows that no such file was left in the folder.
  const ProgramResult run = Run({"LOGO.AT", device});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.output.ends_with(SaveDisplay(400)));
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"LOGO.AT"}));
}

TEST_F(EndToEnd, FullDiskFailsWithTheWriteFailure) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full on Windows";
#endif
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Write("LOGO.AT", Logo());
  // This device opens normally and fails each write for want of space, so creating the output
  // succeeds and the failure comes later.
  const ProgramResult run = Run({"LOGO.AT", "/dev/full"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(
      run.output.ends_with(Show("Close") + Show("ERROR") + kBlank +
                           "Error saving BMP: /dev/full\n- Cannot write \"/dev/full\": No space left on device.\n"))
      << run.output.substr(run.output.size() - 300);
}

TEST_F(EndToEnd, ExamplesConvertToTheReferenceRendering) {
  for (const char* name : {"testcard.at", "sunset.at", "twobank.at"}) {
    // The program runs in the temporary folder, so the examples path must be absolute to mean the
    // same file there as in this process.
    const std::string input = (fs::path(ATLOCONV_EXAMPLES) / name).string();
    const ProgramResult run = Run({input, "out.bmp"});
    ASSERT_EQ(run.exit_code, 0) << name;
    // The reference is drawn from cells loaded in this process, so the comparison tests the
    // drawing and writing. A wrong load would affect both sides alike.
    CAtloImage image;
    ASSERT_TRUE(image.Load(input.c_str(), nullptr)) << name;
    EXPECT_TRUE(ReadFile(File("out.bmp")) == ReferenceBmp(image)) << name;
  }
}

// Pictures whose rows and BMP cross the reader's 64 KiB and the writer's
// 256 KiB buffers, through the real files.
TEST_F(EndToEnd, PicturesAcrossTheStreamBuffersConvertExactly) {
  if (RunningWrapped()) GTEST_SKIP() << "a large picture: too slow under a wrapper";
  struct Case {
    unsigned width, height;
    bool compressed;
  };
  // An uncompressed row of 40000 cells is 80000 bytes, more than the reader's buffer holds. The 80
  // x 205 pictures are small to read, but their BMP has 3280 lines of 320 bytes, over 1 MB, and
  // fills the writer's buffer several times.
  for (const Case& c : {Case{40000, 2, false}, Case{80, 205, false}, Case{80, 205, true}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.compressed ? " compressed" : ""));
    Bytes bytes = AtloHeader(c.width, c.height, 16, c.compressed ? FLAG_COMPRESSED : 0);
    for (unsigned r = 0; r < c.height; ++r) {
      if (c.compressed) {
        // A run of both bytes, then literal cells, to the end of the row.
        Append(bytes, {0xC9, static_cast<std::uint8_t>(r), 0x1E});
        // 0xC9 is a run of 10 equal cells and 0x09 announces 10 literal ones, so the row is made
        // in steps of 10. A compressed width must therefore be a multiple of 10, or the last step
        // would overrun the row.
        for (unsigned x = 10; x < c.width; x += 10) {
          Append(bytes, {0x09});
          for (unsigned k = 0; k < 10; ++k)
            Append(bytes, {static_cast<std::uint8_t>(x + k + r), static_cast<std::uint8_t>(7 * k + r)});
        }
      } else {
        // The values depend on both column and row and wrap at 256, so a byte lost or doubled at a
        // buffer's edge shifts what follows and shows in the comparison.
        for (unsigned x = 0; x < c.width; ++x)
          Append(bytes, {static_cast<std::uint8_t>(x * 7 + r), static_cast<std::uint8_t>(x + 3 * r)});
      }
    }
    Write("big.at", bytes);
    const ProgramResult run = Run({"big.at", "big.bmp"});
    ASSERT_EQ(run.exit_code, 0) << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
    CAtloImage image;
    ASSERT_TRUE(image.Load(File("big.at").c_str(), nullptr)) << image.GetStatusText();
    EXPECT_TRUE(ReadFile(File("big.bmp")) == ReferenceBmp(image));
  }
}

}  // namespace
