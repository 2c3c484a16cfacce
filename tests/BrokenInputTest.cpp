// Broken inputs through the real program, on every system: exit code 2 and
// the reader's message, and a cut file leaves nothing beside it. (Every
// prefix of every example is also loaded in-process, by the reader's tests;
// limits and failing disks are cases of the process-fault table.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "Process.h"
#include "TempDir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

std::string Tail(const std::string& text, std::size_t size) {
  return text.size() > size ? text.substr(text.size() - size) : text;
}

std::vector<std::string> ExampleFiles() {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(ATLOCONV_EXAMPLES)) {
    if (entry.path().extension() == ".at") files.push_back(entry.path().string());  // not examples/embed
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(BrokenInputs, CutFilesGiveExitCodeTwoAndNoOutput) {
  const int samples = RunningWrapped() ? 3 : 12;
  for (const std::string& file : ExampleFiles()) {
    const Bytes full = ReadFile(file);
    for (int i = 0; i < samples; ++i) {
      const std::size_t length = full.size() * static_cast<std::size_t>(i) / static_cast<std::size_t>(samples);
      TempDir dir;
      WriteFile(dir.File("cut.at"), Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
      const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"cut.at"}, dir.path().string());
      EXPECT_EQ(run.exit_code, 2) << file << " cut at " << length;
      const std::string reason =
          length < 5 ? "Not an Atlo file (ID mismatch)." : "Invalid Atlo (Unexpected end of file).";
      EXPECT_TRUE(run.output.ends_with("Error loading Atlo: cut.at\n- " + reason + "\n")) << Tail(run.output, 200);
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"cut.at"}));
    }
  }
}

TEST(BrokenInputs, FolderAsInputIsAReadFailure) {
  TempDir dir;
  fs::create_directory(dir.File("folder.at"));
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"folder.at"}, dir.path().string());
  EXPECT_EQ(run.exit_code, 2);
#ifdef _WIN32
  EXPECT_NE(run.output.find("Error loading Atlo: folder.at\n- Cannot open \"folder.at\": "), std::string::npos);
#else
  EXPECT_TRUE(run.output.ends_with("Error loading Atlo: folder.at\n- Cannot read \"folder.at\": Is a directory.\n"))
      << Tail(run.output, 200);
#endif
}

}  // namespace
