// atloconv-batch through the real program: outcomes, report lines and exit
// codes of a mixed tree, each BMP against the single program's, resuming,
// interruption, -o mirroring and links; a tree that changes under the batch
// and the limits it runs within; and the report's JSON text.
#include <atloconv/AtloImage.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "AtloBuilder.h"
#include "BatchRun.h"
#include "Process.h"
#include "ProgramCopy.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "batch/Convert.h"
#include "batch/JsonText.h"
#include "batch/Options.h"
#include "batch/Reporter.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using nlohmann::json;

// Just over what a BMP's size fields can count, in 1.5 MB of runs (see the
// single program's test of the same).
Bytes TooLargePicture() {
  Bytes bytes = AtloHeader(65535, 1025, 16, atlo::FLAG_COMPRESSED | atlo::FLAG_NO_BLINK);
  Bytes row;
  for (int i = 0; i < 1023; ++i) Append(row, {0xFF, 0x20, 0x07});
  Append(row, {0xFE, 0x20, 0x07});
  for (int r = 0; r < 1025; ++r) Append(bytes, row);
  return bytes;
}

// What the single program makes of `input` (relative to `cwd`) with one
// argument: its BMP, and the status of its error block ("OK" when it
// converted).
struct Single {
  Bytes bmp;
  std::string status = "OK";
};

Single RunSingleIn(const fs::path& cwd, const std::string& input) {
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {input}, cwd.string());
  Single single;
  const fs::path out = cwd / (input + ".BMP");
  if (run.exit_code == 0 && fs::is_regular_file(out)) single.bmp = ReadFile(out.string());
  if (const std::size_t at = run.output.rfind("\n- "); run.exit_code != 0 && at != std::string::npos) {
    single.status = run.output.substr(at + 3, run.output.size() - at - 4);
  }
  return single;
}

// The single program's BMP of the file `input`, made in `scratch`.
Bytes SingleBmp(const fs::path& input, const TempDir& scratch) {
  fs::copy_file(input, scratch.path() / "in.at", fs::copy_options::overwrite_existing);
  return RunSingleIn(scratch.path(), "in.at").bmp;
}

TEST(Batch, MixedTreeGivesEachOutcomeItsReportLineAndTheExitCode) {
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  Put(tree / "good.at", SmallPicture(1));
  Put(tree / "deep" / "er" / "Good.AT", SmallPicture(2, 80, 25));
  Put(tree / "broken.at", {'A', 'T', 'L', 'O', 0x1A, 4, 0});
  Put(tree / "notes.txt", {'h', 'i'});  // not an Atlo name: left alone
  Put(tree / "big.at", TooLargePicture());
  Put(tree / "blocked.at", SmallPicture(3));
  fs::create_directory(tree / "blocked.at.BMP");  // the BMP's name is taken by a folder
  const bool can_lock_out = geteuid() != 0;
  if (can_lock_out) Put(tree / "locked.at", SmallPicture(4));
  // The same tree for the single program, which is to say the same.
  const TempDir twin;
  fs::copy(tree, twin.path() / "tree", fs::copy_options::recursive);
  if (can_lock_out) {
    fs::permissions(tree / "locked.at", fs::perms::none);
    fs::permissions(twin.path() / "tree" / "locked.at", fs::perms::none);
  }

  const ProgramResult run = Batch({"--report", "report.jsonl", "tree", "missing.at"}, dir.path());
  EXPECT_EQ(run.exit_code, 3) << run.output;  // a save failed: 3 wins over 2

  std::map<std::string, std::string> expected = {
      {"tree/good.at", "converted"},  {"tree/deep/er/Good.AT", "converted"}, {"tree/broken.at", "load-failed"},
      {"tree/big.at", "save-failed"}, {"tree/blocked.at", "save-failed"},    {"missing.at", "load-failed"}};
  if (can_lock_out) expected["tree/locked.at"] = "load-failed";
  const std::map<std::string, json> report = ReadReport(dir.path() / "report.jsonl");
  ASSERT_EQ(report.size(), expected.size()) << run.output;
  for (const auto& [input, outcome] : expected) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(report.contains(input));
    const json& line = report.at(input);
    EXPECT_EQ(line.at("outcome"), outcome);
    EXPECT_EQ(line.at("output"), input + ".BMP");
    const Single single = RunSingleIn(twin.path(), input);
    EXPECT_EQ(line.at("status"), single.status);
    EXPECT_EQ(line.at("status_id").get<unsigned>() == atlo::IDS_OK, single.status == "OK");
    EXPECT_TRUE(line.at("milliseconds").is_number());
    if (outcome == "converted") {
      EXPECT_EQ(ReadFile((dir.path() / (input + ".BMP")).string()), single.bmp);
      EXPECT_EQ(line.at("bytes"), single.bmp.size());
      // Redirected, a conversion prints nothing of its own.
      EXPECT_EQ(run.output.find(input + " "), std::string::npos);
    } else {
      EXPECT_EQ(line.at("bytes"), 0);
      // One line per failure, with the single program's status text.
      const std::string name = outcome == "load-failed" ? input : input + ".BMP";
      const std::string head = outcome == "load-failed" ? "Error loading Atlo: " : "Error saving BMP: ";
      EXPECT_NE(run.output.find(head + name + " - " + single.status + "\n"), std::string::npos) << run.output;
    }
  }
  EXPECT_EQ(report.at("tree/big.at").at("status"), "Atlo is too large to save as BMP.");
  EXPECT_FALSE(fs::exists(tree / "notes.txt.BMP"));
  EXPECT_FALSE(fs::exists(tree / "big.at.BMP"));
  EXPECT_TRUE(FilesWith(dir.path(), ".atloconv-").empty());
  // The summary counts by outcome.
  const std::string counts = std::to_string(expected.size()) + " files: 2 converted, 0 skipped, " +
                             (can_lock_out ? "3" : "2") + " load-failed, 2 save-failed.\n";
  EXPECT_NE(run.output.find(counts), std::string::npos) << run.output;

  // Without the save failures only the loads fail: 2.
  fs::remove(tree / "big.at");
  fs::remove(tree / "blocked.at.BMP");
  EXPECT_EQ(Batch({"-q", "tree", "missing.at"}, dir.path()).exit_code, 2);
  EXPECT_EQ(Batch({"-q", "tree/good.at"}, dir.path()).exit_code, 0);
}

TEST(Batch, UpToDateBmpsAreSkippedUnlessForcedOrOlderThanTheirInput) {
  TempDir dir;
  for (unsigned i = 0; i < 6; ++i) Put(dir.path() / "art" / ("p" + std::to_string(i) + ".at"), SmallPicture(i));
  ASSERT_EQ(Batch({"art"}, dir.path()).exit_code, 0);

  // A newer input, and a BMP cut short, are converted again; the rest
  // skipped, a BMP of just its input's time among them.
  const fs::path newer = dir.path() / "art" / "p1.at";
  fs::last_write_time(newer, fs::last_write_time(dir.path() / "art" / "p1.at.BMP") + std::chrono::seconds(5));
  fs::resize_file(dir.path() / "art" / "p2.at.BMP", 100);
  fs::last_write_time(dir.path() / "art" / "p3.at.BMP", fs::last_write_time(dir.path() / "art" / "p3.at"));
  ProgramResult run = Batch({"--report", "r1.jsonl", "art"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  std::map<std::string, json> report = ReadReport(dir.path() / "r1.jsonl");
  for (const auto& [input, line] : report) {
    const bool redone = input == "art/p1.at" || input == "art/p2.at";
    EXPECT_EQ(line.at("outcome"), redone ? "converted" : "skipped") << input;
  }
  EXPECT_NE(run.output.find("6 files: 2 converted, 4 skipped, 0 load-failed, 0 save-failed.\n"), std::string::npos)
      << run.output;
  const TempDir scratch;
  EXPECT_EQ(ReadFile((dir.path() / "art" / "p2.at.BMP").string()), SingleBmp(dir.path() / "art/p2.at", scratch));

  run = Batch({"--force", "--report", "r2.jsonl", "art"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  report = ReadReport(dir.path() / "r2.jsonl");
  EXPECT_EQ(report.size(), 6u);
  for (const auto& [input, line] : report) EXPECT_EQ(line.at("outcome"), "converted") << input;
}

TEST(Batch, OutputFolderMirrorsTheSourceFoldersAndRefusesTwoInputsForOneName) {
  TempDir dir;
  Put(dir.path() / "a" / "x" / "y" / "deep.at", SmallPicture(1));
  Put(dir.path() / "a" / "top.at", SmallPicture(2));
  Put(dir.path() / "loose" / "file.at", SmallPicture(3));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ProgramResult run = Batch({"-o", "out", "a", "loose/file.at"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const TempDir scratch;
  for (const auto& [made, input] : std::map<std::string, std::string>{{"out/x/y/deep.at.BMP", "a/x/y/deep.at"},
                                                                      {"out/top.at.BMP", "a/top.at"},
                                                                      {"out/file.at.BMP", "loose/file.at"}}) {
    EXPECT_EQ(ReadFile((dir.path() / made).string()), SingleBmp(dir.path() / input, scratch)) << made;
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "out" / "x").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);  // as a plain mkdir makes it
  EXPECT_FALSE(fs::exists(dir.path() / "a" / "top.at.BMP"));

  // a/top.at and b/top.at would share out2/top.at.BMP: nothing is done.
  Put(dir.path() / "b" / "top.at", SmallPicture(4));
  run = Batch({"-o", "out2", "a", "b"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("\"a/top.at\" and \"b/top.at\" would both be written to \"out2/top.at.BMP\""),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(dir.path() / "out2"));
}

TEST(Batch, LinksInsideFoldersAreFollowedOnlyWhenAskedAndALoopOnce) {
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  Put(tree / "sub" / "real.at", SmallPicture(1));
  Put(dir.path() / "outside.at", SmallPicture(2));
  fs::create_directory_symlink("..", tree / "sub" / "loop");  // tree/sub/loop is tree
  fs::create_symlink("../outside.at", tree / "linked.at");

  ProgramResult run = Batch({"--report", "plain.jsonl", "tree"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::map<std::string, json> report = ReadReport(dir.path() / "plain.jsonl");
  EXPECT_EQ(report.size(), 1u);
  EXPECT_TRUE(report.contains("tree/sub/real.at"));

  run = Batch({"--follow", "--force", "--report", "follow.jsonl", "tree"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  report = ReadReport(dir.path() / "follow.jsonl");
  EXPECT_EQ(report.size(), 2u) << run.output;
  EXPECT_TRUE(report.contains("tree/sub/real.at"));
  EXPECT_TRUE(report.contains("tree/linked.at"));
  const TempDir scratch;
  EXPECT_EQ(ReadFile((tree / "linked.at.BMP").string()), SingleBmp(dir.path() / "outside.at", scratch));

  // A link named on the command line is followed.
  fs::create_directory_symlink("tree", dir.path() / "named");
  run = Batch({"--report", "named.jsonl", "named"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(ReadReport(dir.path() / "named.jsonl").contains("named/sub/real.at"));
}

// Stopped midway, one file at a time with each BMP synced on its own, or
// eight at once with the BMPs waiting in groups for their sync (each waiting
// one armed for removal).
TEST(Batch, InterruptedBatchLeavesNoTemporaryFileAndARerunFinishesIt) {
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-j", "1", "--sync", "each"}, {"-j", "8"}}) {
    SCOPED_TRACE(options.size() == 4 ? "one at a time" : "eight at once");
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    constexpr unsigned kFiles = 1000;
    PutPictures(tree, kFiles, 80, 25);
    ProcessSetup setup;
    setup.signal = SIGINT;
    setup.ready = [&] { return !FilesWith(tree, ".BMP").empty(); };
    std::vector<std::string> args = options;
    args.emplace_back("tree");
    const ProgramResult run = RunProgramIn(ATLOCONV_BATCH_PROGRAM, args, dir.path().string(), setup);
    EXPECT_EQ(run.term_signal, SIGINT) << run.output;
    EXPECT_EQ(FilesWith(dir.path(), ".atloconv-").size(), 0u);
    const std::size_t finished = FilesWith(tree, ".BMP").size();
    EXPECT_GT(finished, 0u);
    const TempDir scratch;
    const std::string one = (tree / "p0.at.BMP").string();
    if (fs::exists(one)) {
      EXPECT_EQ(ReadFile(one), SingleBmp(tree / "p0.at", scratch));
    }

    const ProgramResult rerun = Batch({"tree"}, dir.path());
    EXPECT_EQ(rerun.exit_code, 0) << rerun.output;
    EXPECT_EQ(FilesWith(tree, ".BMP").size(), kFiles);
    EXPECT_NE(
        rerun.output.find(std::to_string(kFiles - finished) + " converted, " + std::to_string(finished) + " skipped"),
        std::string::npos)
        << rerun.output;
  }
}

// Each BMP that waits for its group's sync holds files open: the groups stay
// small enough for the process's limit (ulimit -n).
TEST(Batch, ManyFilesConvertUnderASmallOpenFileLimit) {
  TempDir dir;
  constexpr unsigned kFiles = 300;
  for (unsigned i = 0; i < kFiles; ++i) {
    std::string name = "p";  // appended, as above
    name += std::to_string(i);
    name += ".at";
    Put(dir.path() / "tree" / name, SmallPicture(i, 4, 2));
  }
  ProcessSetup setup;
  setup.open_files = 100;
  const ProgramResult run = RunProgramIn(ATLOCONV_BATCH_PROGRAM, {"-j", "4", "tree"}, dir.path().string(), setup);
  EXPECT_EQ(run.exit_code, 0) << run.output.substr(0, 2000);
  EXPECT_NE(run.output.find("300 files: 300 converted, 0 skipped, 0 load-failed, 0 save-failed.\n"), std::string::npos)
      << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
  EXPECT_EQ(FilesWith(dir.path() / "tree", ".BMP").size(), kFiles);
}

TEST(Batch, BadCommandLinesDoNothingAndExitOne) {
  TempDir dir;
  Put(dir.path() / "a.at", SmallPicture(1));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"-j", "0", "a.at"}, {"--memory", "lots", "a.at"}, {"--sync", "never", "a.at"}, {"--bogus", "a.at"}}) {
    const ProgramResult run = Batch(args, dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("Try \"atloconv-batch --help\"."), std::string::npos);
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"a.at"});
  EXPECT_EQ(Batch({"--help"}, dir.path()).exit_code, 0);
  const ProgramResult version = Batch({"--version"}, dir.path());
  EXPECT_EQ(version.output, std::string("atloconv-batch ") + ATLOCONV_VERSION_STRING + "\n");
  // A budget that holds every picture runs them all, whatever the jobs.
  EXPECT_EQ(Batch({"--memory", "2M", "-j", "4", "a.at"}, dir.path()).exit_code, 0);
  EXPECT_TRUE(fs::exists(dir.path() / "a.at.BMP"));
}

// The inputs' names in a report, sorted.
std::vector<std::string> ReportedInputs(const fs::path& report) {
  std::vector<std::string> inputs;
  for (const auto& [input, line] : ReadReport(report)) inputs.push_back(input);
  return inputs;
}

TEST(Batch, AFolderGivesItsAtFilesOrWithAllEveryFileButTheBmpsOfOthers) {
  TempDir dir;
  for (const char* name : {"a.at", "B.AT", "c.aT"}) Put(dir.path() / "art" / name, SmallPicture(1));
  for (const char* name : {"format", "at", "x.atx", "notes.txt"}) Put(dir.path() / "art" / name, {'n', 'o'});
  ProgramResult run = Batch({"--report", "plain.jsonl", "art"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReportedInputs(dir.path() / "plain.jsonl"), (std::vector<std::string>{"art/B.AT", "art/a.at", "art/c.aT"}));

  // The BMPs just made are no inputs, though --all takes every other file.
  run = Batch({"--all", "--force", "--report", "all.jsonl", "art"}, dir.path());
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_EQ(ReportedInputs(dir.path() / "all.jsonl"),
            (std::vector<std::string>{"art/B.AT", "art/a.at", "art/at", "art/c.aT", "art/format", "art/notes.txt",
                                      "art/x.atx"}));
  const TempDir scratch;
  EXPECT_EQ(ReadFile((dir.path() / "art" / "a.at.BMP").string()), SingleBmp(dir.path() / "art" / "a.at", scratch));
}

TEST(Batch, AnInputNamedTwiceIsConvertedAndReportedOnce) {
  TempDir dir;
  Put(dir.path() / "art" / "a.at", SmallPicture(1));
  for (const std::vector<std::string>& sources : std::vector<std::vector<std::string>>{
           {"art/a.at", "art/a.at"}, {"art/a.at", "./art/a.at"}, {"art", "art/a.at"}, {"art/a.at", "art"}}) {
    SCOPED_TRACE(sources[0] + " " + sources[1]);
    std::vector<std::string> args = {"--force", "--report", "r.jsonl"};
    args.insert(args.end(), sources.begin(), sources.end());
    const ProgramResult run = Batch(args, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::ifstream report(dir.path() / "r.jsonl");
    std::size_t lines = 0;
    for (std::string line; std::getline(report, line);) ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_TRUE(run.output.starts_with("1 file: 1 converted, 0 skipped, 0 load-failed, 0 save-failed.\n"))
        << run.output;
  }
}

// The summary counts the failures by reason, a file's reason without the
// file's name, whatever its length.
TEST(Batch, SummaryCountsTheFailuresByTheirReason) {
  TempDir dir;
  Put(dir.path() / "good.at", SmallPicture(1, 2, 1));  // a BMP of less than 1 KiB
  Put(dir.path() / "cut.at", {'A', 'T', 'L', 'O', 0x1A, 4, 0});
  const ProgramResult run = Batch({"good.at", "m.at", "a/much/longer/missing/name.at", "cut.at"}, dir.path());
  EXPECT_EQ(run.exit_code, 2);
  const std::string bytes = std::to_string(SingleBmp(dir.path() / "good.at", TempDir()).size());
  EXPECT_NE(run.output.find("4 files: 1 converted, 0 skipped, 3 load-failed, 0 save-failed.\n"
                            "  2 x Cannot open: No such file or directory.\n"
                            "  1 x Invalid Atlo (Unexpected end of file).\n"
                            "Written " +
                            bytes + " bytes (" + bytes + " B) in "),
            std::string::npos)
      << run.output;
}

TEST(Batch, AReportThatCannotBeCreatedIsASaveFailure) {
  TempDir dir;
  Put(dir.path() / "a.at", SmallPicture(1));
  const ProgramResult run = Batch({"--report", "no/such/folder/r.jsonl", "a.at"}, dir.path());
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_NE(run.output.find("Error saving the report: no/such/folder/r.jsonl - Cannot create "
                            "\"no/such/folder/r.jsonl\": No such file or directory.\n"),
            std::string::npos)
      << run.output;
}

// A folder that cannot be read is an input that failed to load, for the
// file's reason. Root may read any folder, so as root the batch runs as
// nobody.
TEST(Batch, AFolderThatCannotBeReadFailsAsAFile) {
  constexpr int kNobody = 65534;
  ProcessSetup setup;
  if (geteuid() == 0) {
    if (std::string why = WhyCannotRunAs(ATLOCONV_BATCH_PROGRAM, kNobody); !why.empty()) GTEST_SKIP() << why;
    setup.user = kNobody;
  }
  TempDir dir;
  Put(dir.path() / "tree" / "good.at", SmallPicture(1));
  Put(dir.path() / "tree" / "locked" / "hidden.at", SmallPicture(2));
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.path() / "tree", fs::perms::all);
  fs::permissions(dir.path() / "tree" / "locked", fs::perms::none);
  const ProgramResult run =
      RunProgramIn(ATLOCONV_BATCH_PROGRAM, {"--report", "r.jsonl", "tree"}, dir.path().string(), setup);
  fs::permissions(dir.path() / "tree" / "locked", fs::perms::owner_all);
  EXPECT_EQ(run.exit_code, 2) << run.output << run.errors;
  const std::map<std::string, json> report = ReadReport(dir.path() / "r.jsonl");
  ASSERT_EQ(report.size(), 2u) << run.output;
  EXPECT_EQ(report.at("tree/good.at").at("outcome"), "converted");
  const json& locked = report.at("tree/locked");
  EXPECT_EQ(locked.at("outcome"), "load-failed");
  EXPECT_EQ(locked.at("status_id"), atlo::IDS_ERR_FILE);
  EXPECT_EQ(locked.at("status"), "Cannot open \"tree/locked\": Permission denied.");
  EXPECT_TRUE(locked.at("output").is_null());
}

TEST(BatchReport, MillisecondsKeepTheirThreeDigits) {
  for (const auto& [microseconds, text] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "0.000"}, {7, "0.007"}, {1050, "1.050"}, {61005, "61.005"}, {123456789, "123456.789"}}) {
    atloconv::batch::Result result;
    result.microseconds = microseconds;
    EXPECT_TRUE(atloconv::batch::ReportLine(result).ends_with(",\"milliseconds\":" + text + "}"))
        << atloconv::batch::ReportLine(result);
  }
}

// `prefix`, the number `n` and `suffix`, built by appending: GCC 12 takes
// "p" + std::to_string(i) for an overlapping copy (-Wrestrict), which the
// strict builds make an error.
std::string Numbered(const char* prefix, unsigned n, const char* suffix = "") {
  std::string name = prefix;
  name += std::to_string(n);
  name += suffix;
  return name;
}

// The system's text for the error number `code`.
std::string Reason(int code) { return std::generic_category().message(code); }

// The names in `folder` in the order the folder gives them.
std::vector<std::string> InFolderOrder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The counts of the summary line ("N files: a converted, b skipped, c
// load-failed, d save-failed."), or nothing.
struct Counts {
  unsigned total = 0, converted = 0, skipped = 0, load_failed = 0, save_failed = 0;
};
std::optional<Counts> SummaryOf(const std::string& output) {
  // Read without std::regex, which GCC 12 warns of wrongly in the checking
  // builds.
  static constexpr const char* kAfter[] = {" file", " converted, ", " skipped, ", " load-failed, ", " save-failed."};
  for (std::size_t line = 0; line < output.size();) {
    unsigned numbers[5] = {};
    const char* at = output.data() + line;
    const char* end = output.data() + output.size();
    bool whole = true;
    for (std::size_t i = 0; i < 5 && whole; ++i) {
      const auto [next, error] = std::from_chars(at, end, numbers[i]);
      const std::string_view rest(next, static_cast<std::size_t>(end - next));
      whole = error == std::errc() && rest.starts_with(kAfter[i]);
      at = next + std::string_view(kAfter[i]).size();
      if (whole && i == 0) at = rest.starts_with(" files: ") ? next + 8 : next + 7;  // " file: "
    }
    if (whole) return Counts{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
    const std::size_t newline = output.find('\n', line);
    line = newline == std::string::npos ? output.size() : newline + 1;
  }
  return std::nullopt;
}

// Every input the batch met is told: the counts add up to the total, the
// report has a line for each, and the exit code follows the failures.
void ExpectEveryInputTold(const ProgramResult& run, const fs::path& report) {
  const std::optional<Counts> counts = SummaryOf(run.output);
  ASSERT_TRUE(counts) << run.output;
  EXPECT_EQ(counts->converted + counts->skipped + counts->load_failed + counts->save_failed, counts->total)
      << run.output;
  std::ifstream in(report);
  unsigned lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, counts->total);
  EXPECT_EQ(run.exit_code, counts->save_failed != 0 ? 3 : counts->load_failed != 0 ? 2 : 0) << run.output;
}

// A chain of `depth` folders of `width`-byte names below `top`, made and
// removed through descriptors, since its whole name is too long to use.
class DeepTree {
 public:
  DeepTree(const fs::path& top, unsigned depth, std::size_t width) : top_(top), leaf_(width, 'd') {
    fs::create_directories(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (unsigned i = 0; i < depth && fd >= 0; ++i) {
      (void)mkdirat(fd, leaf_.c_str(), 0755);
      const int next = openat(fd, leaf_.c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
    }
    bottom_ = fd;
  }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;
  ~DeepTree() {
    if (bottom_ >= 0) close(bottom_);
    const int fd = open(top_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) RemoveBelow(fd);
  }

  // Writes `bytes` as `name` in the deepest folder.
  void Put(const std::string& name, const Bytes& bytes) const {
    const int fd = openat(bottom_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  // The name of `name` in the deepest folder of such a tree, below its top.
  static std::string NameOf(const std::string& name, unsigned depth, std::size_t width) {
    std::string path;
    for (unsigned i = 0; i < depth; ++i) path += std::string(width, 'd') + "/";
    return path + name;
  }

 private:
  // Removes everything in the folder `fd` and closes it.
  static void RemoveBelow(int fd) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) return;
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* entry = readdir(dir)) {  // NOLINT(concurrency-mt-unsafe): a stream of this thread's own
      const std::string name = entry->d_name;
      if (name != "." && name != "..") entries.emplace_back(name, entry->d_type == DT_DIR);
    }
    for (const auto& [name, folder] : entries) {
      if (folder) {
        const int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (child >= 0) RemoveBelow(child);
      }
      (void)unlinkat(dirfd(dir), name.c_str(), folder ? AT_REMOVEDIR : 0);
    }
    closedir(dir);
  }

  fs::path top_;
  std::string leaf_;
  int bottom_ = -1;
};

// Inputs that cannot be reached as the walk found them are each a failure
// with its name and reason, in the counts, the report and the exit code.
// Root passes every permission, so as root the batch runs as nobody.
TEST(Batch, InputsThatCannotBeReachedAreFailuresThatAddUp) {
  constexpr int kNobody = 65534;
  ProcessSetup setup;
  if (geteuid() == 0) {
    if (std::string why = WhyCannotRunAs(ATLOCONV_BATCH_PROGRAM, kNobody); !why.empty()) GTEST_SKIP() << why;
    setup.user = kNobody;
  }
  static constexpr unsigned kDepth = 20;  // of 250-byte names: past any system's longest name
  struct Case {
    const char* what;
    // Makes the tree's trouble; what it returns lives as long as the case.
    std::function<std::shared_ptr<void>(const fs::path& tree)> make;
    std::string failed;  // the input that fails, below the tree
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a folder that can be read but not searched",
       [](const fs::path& tree) {
         Put(tree / "closed" / "in.at", SmallPicture(1));
         fs::permissions(tree / "closed", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return std::shared_ptr<void>();
       },
       "closed/in.at", Reason(EACCES)},
      {"a name too long for the system",
       [](const fs::path& tree) {
         auto deep = std::make_shared<DeepTree>(tree, kDepth, 250);
         deep->Put("in.at", SmallPicture(2));
         return std::shared_ptr<void>(deep);
       },
       DeepTree::NameOf("in.at", kDepth, 250), Reason(ENAMETOOLONG)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const fs::path tree = dir.path() / "tree";
    Put(tree / "fine.at", SmallPicture(3));
    const std::shared_ptr<void> kept = c.make(tree);
    // Another user works in the folder: everything open to all.
    for (const fs::path& folder : {dir.path(), tree}) fs::permissions(folder, fs::perms::all);
    const ProgramResult run =
        RunProgramIn(ATLOCONV_BATCH_PROGRAM, {"--report", "r.jsonl", "tree"}, dir.path().string(), setup);
    std::error_code ignored;
    fs::permissions(tree / "closed", fs::perms::owner_all, ignored);
    ExpectEveryInputTold(run, dir.path() / "r.jsonl");
    EXPECT_EQ(run.exit_code, 2) << run.output;
    const std::map<std::string, json> report = ReadReport(dir.path() / "r.jsonl");
    EXPECT_EQ(report.size(), 2u) << run.output;
    const std::string failed = "tree/" + c.failed;
    ASSERT_TRUE(report.contains(failed)) << run.output;
    EXPECT_EQ(report.at(failed).at("outcome"), "load-failed");
    // (A name too long for a status text is shortened in its middle.)
    const std::string status = report.at(failed).at("status");
    EXPECT_TRUE(status.starts_with("Cannot open \"tree/") && status.ends_with("\": " + c.reason + ".")) << status;
    EXPECT_EQ(report.at("tree/fine.at").at("outcome"), "converted");
  }
}

// An input swapped, after the first walk, for a link to a file the batch
// could read or for a FIFO (which would hang an open) is not read: each is a
// load failure that says why, and no BMP is made of it.
TEST(Batch, InputsSwappedAfterTheWalkAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& input)> swap;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a link",
       [](const fs::path& input) {
         fs::remove(input);
         fs::create_symlink("../secret.at", input);
       },
       Reason(ELOOP)},
      {"a FIFO",
       [](const fs::path& input) {
         fs::remove(input);
         ASSERT_EQ(mkfifo(input.c_str(), 0644), 0);
       },
       "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    constexpr unsigned kFiles = 300;
    for (unsigned i = 0; i < kFiles; ++i) Put(tree / Numbered("p", i, ".at"), SmallPicture(i, 80, 25));
    Put(dir.path() / "secret.at", SmallPicture(7));
    // The last input the walks meet, swapped once the first BMP is in place:
    // the count is over by then and the second walk only a few inputs ahead
    // of the work. (The -o folder appears before the count, too early.)
    const std::vector<std::string> order = InFolderOrder(tree);
    const std::string last = order.back();
    ProcessSetup setup;
    setup.ready = [&] { return fs::exists(dir.path() / "out" / (order.front() + ".BMP")); };
    setup.meanwhile = [&] { c.swap(tree / last); };
    const ProgramResult run =
        RunProgramIn(ATLOCONV_BATCH_PROGRAM, {"-j", "1", "--sync", "each", "-o", "out", "--report", "r.jsonl", "tree"},
                     dir.path().string(), setup);
    ExpectEveryInputTold(run, dir.path() / "r.jsonl");
    const std::map<std::string, json> report = ReadReport(dir.path() / "r.jsonl");
    ASSERT_TRUE(report.contains("tree/" + last)) << run.output;
    const json& line = report.at("tree/" + last);
    EXPECT_EQ(line.at("outcome"), "load-failed");
    EXPECT_EQ(line.at("status"), "Cannot open \"tree/" + last + "\": " + c.reason + ".");
    EXPECT_FALSE(fs::exists(dir.path() / "out" / (last + ".BMP")));
    EXPECT_NE(run.output.find(Numbered("", kFiles - 1, " converted")), std::string::npos) << run.output;
  }
}

// A file put at an input's name after the walk looked at it is not the
// input: the conversion opens only the file the walk found.
TEST(BatchConvert, AFileSwappedInAfterTheWalksLookIsRefused) {
  TempDir dir;
  const fs::path input = dir.path() / "p.at";
  Put(input, SmallPicture(1));
  struct stat found {};
  ASSERT_EQ(stat(input.c_str(), &found), 0);
  Put(dir.path() / "other.at", SmallPicture(2));
  fs::rename(dir.path() / "other.at", input);

  atloconv::batch::Options options;
  atloconv::batch::MemoryBudget budget(1 << 20);
  atloconv::batch::LeftoverSweep leftovers;
  std::vector<atloconv::batch::Result> results;
  const atloconv::batch::ConvertContext context{
      options,  budget, 1 << 20, nullptr, [&](atloconv::batch::Result&& result) { results.push_back(result); },
      leftovers};
  atloconv::batch::Item item;
  item.input = input.string();
  item.output = input.string() + ".BMP";
  item.identity = {static_cast<std::uint64_t>(found.st_dev), static_cast<std::uint64_t>(found.st_ino), true};
  atloconv::batch::ConvertItem(context, item);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, atloconv::batch::Outcome::kLoadFailed);
  EXPECT_EQ(results[0].status, "Cannot open \"" + item.input + "\": Not the file that was found there.");
  EXPECT_FALSE(fs::exists(item.output));
}

// An input replaced while its BMP is written leaves a BMP older than the new
// input: the BMP takes the time of the input it was made from.
TEST(Batch, BmpTakesItsInputsTimeSoThatAReplacedInputIsConvertedAgain) {
  TempDir dir;
  const fs::path input = dir.path() / "art" / "p.at";
  Put(input, SmallPicture(1));
  const auto made = fs::last_write_time(input) - std::chrono::seconds(100);
  fs::last_write_time(input, made);
  ASSERT_EQ(Batch({"art"}, dir.path()).exit_code, 0);
  EXPECT_EQ(fs::last_write_time(dir.path() / "art" / "p.at.BMP"), made);
  // A new picture renamed over the input as the save ran: written after the
  // old input was read, before the BMP was finished.
  Put(dir.path() / "art" / "new", SmallPicture(2));
  fs::last_write_time(dir.path() / "art" / "new", made + std::chrono::seconds(50));
  fs::rename(dir.path() / "art" / "new", input);
  const ProgramResult rerun = Batch({"art"}, dir.path());
  EXPECT_NE(rerun.output.find("1 converted"), std::string::npos) << rerun.output;
  const TempDir scratch;
  EXPECT_EQ(ReadFile((dir.path() / "art" / "p.at.BMP").string()), SingleBmp(input, scratch));
}

// Names are used as given: through a link, "s2link/../x.at" is another file
// than "x.at", and both are converted.
TEST(Batch, NamesAreUsedAsGivenNotFoldedByTheirDots) {
  TempDir dir;
  Put(dir.path() / "x.at", SmallPicture(1));
  Put(dir.path() / "sub" / "x.at", SmallPicture(2));
  fs::create_directories(dir.path() / "sub" / "deeper");
  fs::create_directory_symlink("sub/deeper", dir.path() / "s2link");
  const ProgramResult run = Batch({"s2link/../x.at", "x.at"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("2 files: 2 converted"), std::string::npos) << run.output;
  const TempDir scratch;
  EXPECT_EQ(ReadFile((dir.path() / "sub" / "x.at.BMP").string()), SingleBmp(dir.path() / "sub" / "x.at", scratch));
  EXPECT_EQ(ReadFile((dir.path() / "x.at.BMP").string()), SingleBmp(dir.path() / "x.at", scratch));
}

// Two names that are not UTF-8 show alike in JSON text; the report keeps
// each one's bytes, so that a script finds the file.
TEST(Batch, ReportKeepsTheBytesOfNamesThatAreNotUtf8) {
  TempDir dir;
  const std::vector<std::string> names = {"a\xff.at", "a\xfe.at"};
  for (const std::string& name : names) Put(dir.path() / "art" / name, SmallPicture(1));
  Put(dir.path() / "art" / "plain.at", SmallPicture(2));
  ASSERT_EQ(Batch({"--report", "r.jsonl", "art"}, dir.path()).exit_code, 0);
  std::ifstream in(dir.path() / "r.jsonl");
  std::vector<std::string> found;
  for (std::string text; std::getline(in, text);) {
    const json line = json::parse(text);
    if (!line.contains("input_hex")) {
      EXPECT_EQ(line.at("input"), "art/plain.at");
      EXPECT_FALSE(line.contains("output_hex"));
      continue;
    }
    std::string bytes;
    const std::string hex = line.at("input_hex");
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    found.push_back(bytes);
    EXPECT_EQ(line.at("output_hex").get<std::string>(), hex + "2e424d50");  // ".BMP"
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"art/a\xfe.at", "art/a\xff.at"}));
}

// With --follow, however many ways lead to a file, it is converted once, and
// a folder is walked once: a chain of folders with two links each to the
// next is no 2^depth inputs.
TEST(Batch, FollowConvertsEachFileOnceHoweverManyLinksLeadToIt) {
  TempDir dir;
  constexpr unsigned kDepth = 16;
  for (unsigned d = 0; d < kDepth; ++d) {
    const fs::path folder = dir.path() / "chain" / Numbered("d", d);
    fs::create_directories(folder);
    if (d + 1 < kDepth) {
      for (const char* link : {"one", "two"}) fs::create_directory_symlink(Numbered("../d", d + 1), folder / link);
    }
  }
  Put(dir.path() / "chain" / Numbered("d", kDepth - 1) / "p.at", SmallPicture(1));
  const ProgramResult run = Batch({"--follow", "--report", "r.jsonl", "chain/d0"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadReport(dir.path() / "r.jsonl").size(), 1u);
  EXPECT_NE(run.output.find("1 file: 1 converted"), std::string::npos) << run.output;
}

// Under limits on threads, descriptors and memory the batch runs on with
// what it gets; a picture that cannot fit is refused at its header.
TEST(Batch, LimitsMeanLessAtOnceNeverAnAbort) {
  if (RunningWrapped()) GTEST_SKIP() << "a wrapper changes the program's limits";
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space than the limits allow";
  TempDir dir;
  for (unsigned f = 0; f < 20; ++f) {
    for (unsigned i = 0; i < 20; ++i) {
      Put(dir.path() / "tree" / Numbered("f", f) / Numbered("p", i, ".at"), SmallPicture(i));
    }
  }
  struct Case {
    const char* what;
    std::string limits;  // for the shell, before the program starts
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      // Each thread's stack as large as the stack limit: room for one more.
      {"address space for one thread", "ulimit -v 1500000 && ulimit -s 1000000", {"-j", "8", "--sync", "files"}},
      {"few descriptors", "ulimit -n 40", {"-j", "64"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {
        "-c", c.limits + " && exec \"$0\" \"$@\"", ATLOCONV_BATCH_PROGRAM, "--force", "--report", "r.jsonl"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("tree");
    const ProgramResult run = RunProgram("/bin/sh", args, dir.path().string());
    EXPECT_EQ(run.term_signal, 0) << run.output << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("400 files: 400 converted"), std::string::npos) << run.output;
    ExpectEveryInputTold(run, dir.path() / "r.jsonl");
  }

  // 1000 x 1000 cells, 2 MB once loaded, in 47 kB of runs: over a budget of
  // 1 MB, refused before a row is read.
  Bytes big = AtloHeader(1000, 1000, 16, atlo::FLAG_COMPRESSED | atlo::FLAG_NO_BLINK);
  for (int r = 0; r < 1000; ++r) {
    for (int n = 0; n < 15; ++n) Append(big, {0xFF, 0x41, 0x1E});  // 64 cells each
    Append(big, {0xC0 | 39, 0x41, 0x1E});                          // and 40
  }
  Put(dir.path() / "big" / "big.at", big);
  const ProgramResult run = Batch({"--memory", "1M", "--report", "big.jsonl", "big"}, dir.path());
  EXPECT_EQ(run.exit_code, 2) << run.output;
  const std::map<std::string, json> report = ReadReport(dir.path() / "big.jsonl");
  ASSERT_TRUE(report.contains("big/big.at"));
  EXPECT_EQ(report.at("big/big.at").at("status_id"), atlo::IDS_ERR_CELL_LIMIT);
  EXPECT_EQ(report.at("big/big.at").at("status"), atlo::MessageText(atlo::IDS_ERR_CELL_LIMIT));
}

TEST(BatchReport, JsonStringsReadBackAsTheirText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain/name.at", "plain/name.at"},
      {"quote\" back\\slash", "quote\" back\\slash"},
      {"tab\tnew\nline\r\x01\x1f\x7f", "tab\tnew\nline\r\x01\x1f\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8"},
      // Not UTF-8: a stray byte, an overlong form, a surrogate, cut short.
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"end\xe2\x82", "end\xef\xbf\xbd\xef\xbf\xbd"},
      // The last code point, and past it: after a lead byte that could
      // start one and after one that cannot.
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf5\x80\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& [text, read] : cases) {
    std::string literal;
    atloconv::batch::AppendJsonString(literal, text);
    EXPECT_EQ(json::parse(literal).get<std::string>(), read) << literal;
  }
}

}  // namespace
