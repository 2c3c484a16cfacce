// The last resort, through a stand-in program that ends in std::terminate
// (LastResortProbe.cpp): a std::bad_alloc is reported as the stage's
// want of memory, anything else as an internal error, each in the stage's
// error block with its exit code, and the process exits instead of
// aborting.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Process.h"
#include "TempDir.h"
#include "single/LastResort.h"

namespace {

using namespace testing_support;

struct LastResortCase {
  const char* name;
  std::vector<std::string> args;  // how, stage, the program's arguments
  int exit_code;
  std::string block;  // the end of standard output
};

void PrintTo(const LastResortCase& c, std::ostream* out) { *out << c.name; }

class LastResort : public ::testing::TestWithParam<LastResortCase> {};

const std::string kInternal = atloconv::single::kInternalErrorStatus;

const LastResortCase kCases[] = {
    {"BadAllocWhileLoading",
     {"bad-alloc", "loading", "in.at"},
     2,
     "Error loading Atlo: in.at\n- Not enough memory to load the Atlo.\n"},
    {"BadAllocWhileSaving",
     {"bad-alloc", "saving", "in.at"},
     3,
     "Error saving BMP: in.at.BMP\n- Not enough memory to save the BMP.\n"},
    {"LogicErrorWhileLoading",
     {"logic-error", "loading", "in.at", "out.bmp"},
     2,
     "Error loading Atlo: in.at\n- " + kInternal + "\n"},
    {"LogicErrorWhileSaving",
     {"logic-error", "saving", "in.at", "out.bmp"},
     3,
     "Error saving BMP: out.bmp\n- " + kInternal + "\n"},
    {"LogicErrorBeforeTheLoad",
     {"logic-error", "starting", "in.at"},
     2,
     "Error loading Atlo: in.at\n- " + kInternal + "\n"},
    {"TerminateWithoutAnExceptionWhileSaving",
     {"terminate", "saving", "in.at"},
     3,
     "Error saving BMP: in.at.BMP\n- " + kInternal + "\n"},
};

TEST_P(LastResort, ReportsTheCauseInTheStagesBlock) {
  // Under a wrapper such as valgrind, the exception the process exits with
  // still holds its memory, which counts as a leak.
  if (RunningWrapped()) GTEST_SKIP() << "the probe exits holding its exception";
  const LastResortCase& c = GetParam();
  TempDir dir;
  const ProgramResult run = RunProgram(ATLOCONV_LAST_RESORT_PROBE, c.args, dir.path().string());
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.term_signal, 0);
  EXPECT_EQ(run.output, c.block);
  EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Causes, LastResort, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
