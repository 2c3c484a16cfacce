// The batch program's command line, read without running anything: portable,
// so the Windows build runs it too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/Options.h"

namespace {

using atloconv::batch::Options;
using atloconv::batch::OutputFormat;
using atloconv::batch::ParseOptions;
using atloconv::batch::ParseSize;
using atloconv::batch::SyncMethod;

// A null `error` means the caller wants only the options. Otherwise it receives whatever text
// ParseOptions left, on success as well as on failure.
std::optional<Options> Parse(const std::vector<std::string>& args, std::string* error = nullptr) {
  std::string text;
  auto options = ParseOptions(args, text);
  if (error != nullptr) *error = text;
  return options;
}

// A suffix multiplies by a power of 1024 whether or not "B" or "iB" follows it, and in either case
// of letter: "2KB" is 2048, and "1.5g" is 1.5 * 2^30, written here as 3 * 2^29 to stay in whole
// numbers.
TEST(BatchOptions, SizesReadAsPowersOf1024) {
  EXPECT_EQ(ParseSize("1000"), 1000u);
  EXPECT_EQ(ParseSize("512M"), 512ull << 20);
  EXPECT_EQ(ParseSize("4GiB"), 4ull << 30);
  EXPECT_EQ(ParseSize("1.5g"), 3ull << 29);
  EXPECT_EQ(ParseSize("2KB"), 2048u);
  EXPECT_EQ(ParseSize("16T"), 16ull << 40);
  // The largest 64-bit value has to come back exact; a parser that went through a double would
  // round it up to 2^64.
  EXPECT_EQ(ParseSize("18446744073709551615"), 18446744073709551615ull);
  // Two of these overflow by the least possible amount: 16777216T is 2^24 * 2^40 = 2^64, and the
  // last entry is 2^64 in digits. Both must be refused, not wrapped to 0.
  for (const char* bad :
       {"", "M", "1.2.3", ".", "12X", "99999999999T", "16777216T", "iB", "-1", "18446744073709551616"}) {
    EXPECT_FALSE(ParseSize(bad)) << bad;
  }
}

// Every way of giving a value (joined, "=", the next argument; short and
// long) reaches the same field.
TEST(BatchOptions, EachOptionSetsItsField) {
  struct Case {
    std::vector<std::string> args;
    // A plain function pointer, so the lambdas in the table can capture nothing and each compares
    // with literals of its own.
    bool (*holds)(const Options&);
  };
  // The row with only "s" pins the defaults. Its jobs == 0 can only mean that no number was given,
  // since -j0 is refused as a value. The -h and --version rows parse without a SOURCE, which -q
  // alone does not.
  const std::vector<Case> cases = {
      {{"-j8", "s"}, [](const Options& o) { return o.jobs == 8; }},
      {{"-j", "8", "s"}, [](const Options& o) { return o.jobs == 8; }},
      {{"--jobs=256", "s"}, [](const Options& o) { return o.jobs == 256; }},
      {{"--jobs", "3", "s"}, [](const Options& o) { return o.jobs == 3; }},
      {{"-o", "out", "s"}, [](const Options& o) { return o.output == "out"; }},
      {{"-oout", "s"}, [](const Options& o) { return o.output == "out"; }},
      {{"--output=-x", "s"}, [](const Options& o) { return o.output == "-x"; }},
      {{"--memory", "1G", "s"}, [](const Options& o) { return o.memory == 1ull << 30; }},
      {{"--report=r.jsonl", "s"}, [](const Options& o) { return o.report == "r.jsonl"; }},
      {{"--sync=files", "s"}, [](const Options& o) { return o.sync == SyncMethod::kFiles; }},
      {{"--sync", "each", "s"}, [](const Options& o) { return o.sync == SyncMethod::kEach; }},
      {{"s"}, [](const Options& o) { return o.sync == SyncMethod::kFileSystem && o.jobs == 0 && !o.all; }},
      {{"--all", "s"}, [](const Options& o) { return o.all; }},
      {{"--follow", "s"}, [](const Options& o) { return o.follow; }},
      {{"--force", "s"}, [](const Options& o) { return o.force; }},
      {{"-q", "s"}, [](const Options& o) { return o.quiet; }},
      {{"--quiet", "s"}, [](const Options& o) { return o.quiet; }},
      {{"s"},
       [](const Options& o) { return o.format == OutputFormat::kBmp && o.png_level == atlo::PNG_LEVEL_DEFAULT; }},
      {{"--format=bmp", "s"}, [](const Options& o) { return o.format == OutputFormat::kBmp; }},
      {{"--png-level", "0", "s"}, [](const Options& o) { return o.png_level == 0; }},
      {{"--png-level=9", "s"}, [](const Options& o) { return o.png_level == 9; }},
      {{"-h"}, [](const Options& o) { return o.help; }},
      {{"--version"}, [](const Options& o) { return o.version; }},
      // What is not an option is a SOURCE, in order.
      {{"a", "-", "--", "-q", "b"},
       [](const Options& o) {
         // A lone "-" is kept as a source. The first "--" is dropped and ends the options, so the
         // "-q" after it becomes a source and quiet stays false.
         return !o.quiet && o.sources == std::vector<std::string>{"a", "-", "-q", "b"};
       }},
  };
  for (const Case& c : cases) {
    const auto options = Parse(c.args);
    // Stops the test here, because the next check dereferences the options.
    ASSERT_TRUE(options) << c.args.front();
    EXPECT_TRUE(c.holds(*options)) << c.args.front();
  }
}

TEST(BatchOptions, BadCommandLinesSayWhy) {
  // The messages name the short option even when the long one was used, as for --jobs=4x. Values 0
  // and 257 lie just outside the range 1 to 256. Short flags do not combine (-qv), only short
  // options take a joined value (--jobs8 fails), and a separate value may begin with a dash: "-1"
  // reaches --png-level and is refused there as a number.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no SOURCE given"},
      {{"-q"}, "no SOURCE given"},
      {{"-j"}, "option -j needs a value"},
      {{"--report"}, "option --report needs a value"},
      {{"-j0", "s"}, "-j wants a number of threads from 1 to 256, not \"0\""},
      {{"-j257", "s"}, "-j wants a number of threads from 1 to 256, not \"257\""},
      {{"--jobs=4x", "s"}, "-j wants a number of threads from 1 to 256, not \"4x\""},
      {{"-o", "", "s"}, "-o wants a folder"},
      {{"--memory=0", "s"}, "--memory wants a size such as 512M or 4G, not \"0\""},
      {{"--report=", "s"}, "--report wants a file name"},
      {{"--sync=never", "s"}, "--sync wants filesystem, files or each, not \"never\""},
      {{"--quiet=yes", "s"}, "option --quiet takes no value"},
      {{"-qv", "s"}, "unknown option -qv"},
      {{"--jobs8", "s"}, "unknown option --jobs8"},
      {{"-x", "s"}, "unknown option -x"},
      {{"--format=gif", "s"}, "--format wants bmp, png or both, not \"gif\""},
      {{"--png-level=10", "s"}, "--png-level wants a number from 0 to 9, not \"10\""},
      {{"--png-level", "-1", "s"}, "--png-level wants a number from 0 to 9, not \"-1\""},
  };
  for (const auto& [args, want] : cases) {
    std::string error;
    EXPECT_FALSE(Parse(args, &error)) << want;
    EXPECT_EQ(error, want);
  }
}

// PNG output where the library has it; elsewhere (the Windows build) a bad
// command line that says why.
TEST(BatchOptions, PngFormatsNeedALibraryWithPng) {
  for (const auto& [name, format] : {std::pair{"png", OutputFormat::kPng}, std::pair{"both", OutputFormat::kBoth}}) {
    std::string error;
    const auto options = Parse({"--format", name, "s"}, &error);
    // Asked of the library at run time, so the same test holds for builds with and without PNG.
    if (atlo::PngSupported()) {
      ASSERT_TRUE(options) << error;
      EXPECT_EQ(options->format, format);
    } else {
      EXPECT_FALSE(options);
      EXPECT_EQ(error, std::string("--format ") + name +
                           ": this build of atloconv-batch has no PNG support (it was built without libspng)");
    }
  }
}

// The help lists every option once, its text in one column, so a row added
// to the table shows up in --help as the parser reads it.
TEST(BatchOptions, HelpListsEveryOptionInOneColumn) {
  const std::string help = atloconv::batch::OptionsHelp();
  for (const char* name :
       {"--output DEST", "--jobs N", "--memory SIZE", "--all", "--follow", "--force", "--report FILE", "--sync METHOD",
        "--format KIND", "--png-level N", "--quiet", "--help", "--version"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // Guards the substr and the index below, which need 22 characters. It also means that the help
    // may hold no blank line or short heading.
    ASSERT_GT(line.size(), 21u) << line;
    EXPECT_EQ(line.substr(19, 2), "  ") << line;
    // Together with the two spaces at 19 and 20, this fixes the text's start at exactly column 21;
    // text set further right would pass the check above but fail here.
    EXPECT_NE(line[21], ' ') << line;
  }
}

}  // namespace
