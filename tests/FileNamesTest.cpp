// File names as users type them: every script, spaces, and on Windows the
// path forms that POSIX does not have. Each name is converted into the file
// the user meant, or fails at Create with the system's reason, and no
// temporary file is ever left.
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "Process.h"
#include "SystemTexts.h"
#include "TempDir.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace atlo;

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The path of a UTF-8 name, whatever the system's narrow code page.
fs::path Utf8Path(const std::string& name) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

// A 2 x 1 picture: its BMP is 118 + 2 x 4 x 16 bytes.
Bytes Picture() { return Concat({AtloHeader(2, 1, 16, FLAG_NO_BLINK), {0x41, 0x1E, 0x42, 0x2F}}); }
constexpr std::uintmax_t kBmpSize = 118 + 2 * 4 * 16;

bool HasTemporaryFile(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(".atloconv-")) return true;
  }
  return false;
}

struct Name {
  const char* label;
  const char* text;  // UTF-8
};

const Name kNames[] = {
    {"Ascii", "sunset"},
    {"Spaces", "my art  file"},
    {"Latin1", "caf\xC3\xA9 na\xC3\xAFve"},
    {"Cyrillic", "\xD0\xB7\xD0\xB0\xD0\xBA\xD0\xB0\xD1\x82"},
    {"Cjk", "\xE5\xA4\x95\xE7\x84\xBC\xE3\x81\x91"},
    {"Emoji", "art \xF0\x9F\x8C\x85"},
};

void PrintTo(const Name& n, std::ostream* out) { *out << n.label; }

class Names : public ::testing::TestWithParam<Name> {};

TEST_P(Names, ConvertAndAppearInMessagesAsTyped) {
  const std::string name = GetParam().text;
  TempDir dir;
  {
    std::ofstream out(dir.path() / Utf8Path(name + ".at"), std::ios::binary);
    const Bytes picture = Picture();
    out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
  }
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {name + ".at", name + ".bmp"}, dir.path().string());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::error_code error;
  EXPECT_EQ(fs::file_size(dir.path() / Utf8Path(name + ".bmp"), error), kBmpSize) << error.message();
  // One argument: the BMP is the whole name with ".BMP" appended.
  const ProgramResult single = RunProgram(ATLOCONV_PROGRAM, {name + ".at"}, dir.path().string());
  EXPECT_EQ(single.exit_code, 0);
  EXPECT_EQ(fs::file_size(dir.path() / Utf8Path(name + ".at.BMP"), error), kBmpSize) << error.message();
  // A missing file is named in UTF-8 bytes, exactly as typed.
  const ProgramResult missing = RunProgram(ATLOCONV_PROGRAM, {name + "-missing.at"}, dir.path().string());
  EXPECT_EQ(missing.exit_code, 2);
  const std::string block = "Error loading Atlo: " + name + "-missing.at\n- Cannot open \"" + name + "-missing.at\": ";
  EXPECT_NE(missing.output.find(block), std::string::npos) << missing.output;
  EXPECT_FALSE(HasTemporaryFile(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, Names, ::testing::ValuesIn(kNames),
                         [](const auto& test) { return std::string(test.param.label); });

#ifdef _WIN32

// A drive letter mapped onto a scratch folder for the length of a test, so
// that root-relative and drive-relative names land where the test may write.
class ScratchDrive {
 public:
  explicit ScratchDrive(const fs::path& folder) {
    for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
      const wchar_t drive[] = {letter, L':', 0};
      if (GetDriveTypeW((std::wstring(drive) + L"\\").c_str()) != DRIVE_NO_ROOT_DIR) continue;
      if (DefineDosDeviceW(0, drive, folder.wstring().c_str())) {
        drive_ = drive;
        return;
      }
    }
  }
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;
  ~ScratchDrive() {
    if (!drive_.empty()) DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
  }
  // "Q:", or empty when no drive could be mapped.
  std::string letter() const { return drive_.empty() ? "" : std::string(1, static_cast<char>(drive_[0])) + ":"; }

 private:
  std::wstring drive_;
};

struct PathCase {
  const char* label;
  // The output name, given the scratch folder's absolute path and the
  // scratch drive's letter ("Q:").
  std::string (*name)(const std::string& folder, const std::string& drive);
  const char* expected;  // the file that must hold the BMP, relative to the folder; "" for none
  bool needs_drive;      // run from the scratch drive's root
};

std::string LongFolder() {
  std::string folder;
  for (int i = 0; i < 12; ++i) folder += "a-rather-long-folder-name-" + std::to_string(i) + "\\";
  return folder;
}

const PathCase kPaths[] = {
    {"Plain", [](const std::string&, const std::string&) { return std::string("out.bmp"); }, "out.bmp", false},
    {"Backslash", [](const std::string&, const std::string&) { return std::string("sub\\out.bmp"); }, "sub/out.bmp",
     false},
    {"Slash", [](const std::string&, const std::string&) { return std::string("sub/out.bmp"); }, "sub/out.bmp", false},
    {"RootRelativeBackslash", [](const std::string&, const std::string&) { return std::string("\\out.bmp"); },
     "out.bmp", true},
    {"RootRelativeSlash", [](const std::string&, const std::string&) { return std::string("/out.bmp"); }, "out.bmp",
     true},
    {"DriveRelative", [](const std::string&, const std::string& drive) { return drive + "out.bmp"; }, "out.bmp", false},
    {"Absolute", [](const std::string& folder, const std::string&) { return folder + "\\out.bmp"; }, "out.bmp", false},
    {"LongPathPrefix",
     [](const std::string& folder, const std::string&) { return "\\\\?\\" + folder + "\\" + LongFolder() + "out.bmp"; },
     "LONG/out.bmp", false},
    {"PrefixedShortPath",
     [](const std::string& folder, const std::string&) { return "\\\\?\\" + folder + "\\out.bmp"; }, "out.bmp", false},
    {"TrailingDot", [](const std::string&, const std::string&) { return std::string("out.bmp."); }, "out.bmp", false},
    {"TrailingSpace", [](const std::string&, const std::string&) { return std::string("out.bmp "); }, "out.bmp", false},
    {"NulDevice", [](const std::string&, const std::string&) { return std::string("NUL"); }, "", false},
    // A device to older Windows, a file to newer: either is what the system says it is.
    {"NulWithExtension", [](const std::string&, const std::string&) { return std::string("nul.bmp"); }, "*", false},
    {"ConsoleDevice", [](const std::string&, const std::string&) { return std::string("CON"); }, "*", false},
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

class WindowsPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPaths, LeadWhereTheUserMeantAndLeaveNoTemporaryFile) {
  const PathCase& c = GetParam();
  TempDir dir;
  const std::string folder = fs::absolute(dir.path()).string();
  fs::create_directory(dir.path() / "sub");
  std::string long_folder = LongFolder();
  for (char& ch : long_folder) ch = ch == '\\' ? '/' : ch;
  std::error_code ignored;
  fs::create_directories(fs::path("\\\\?\\" + folder) / long_folder, ignored);
  WriteFile(dir.File("in.at"), Picture());
  ScratchDrive drive(dir.path());
  if ((c.needs_drive || std::string(c.label) == "DriveRelative") && drive.letter().empty()) {
    GTEST_SKIP() << "no drive letter could be mapped onto a scratch folder here";
  }
  const std::string name = c.name(folder, drive.letter());
  const std::string input = folder + "\\in.at";
  const std::string cwd = c.needs_drive ? drive.letter() + "\\" : dir.path().string();
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {input, name}, cwd);
  if (c.needs_drive && run.errors.starts_with("CreateProcess failed")) {
    // Wine maps the drive for this process only; real Windows shares it.
    GTEST_SKIP() << "cannot start a program in the mapped drive's root here (" << run.errors << ")";
  }
  EXPECT_FALSE(HasTemporaryFile(dir.path()));
  if (std::string(c.expected).empty()) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return;
  }
  if (std::string(c.expected) == "*") {
    EXPECT_TRUE(run.exit_code == 0 ||
                (run.exit_code == 3 && run.output.find("- Cannot create \"" + name + "\": ") != std::string::npos))
        << run.output;
    return;
  }
  std::string expected = c.expected;
  if (expected.starts_with("LONG/")) expected = "\\\\?\\" + folder + "\\" + LongFolder() + expected.substr(5);
  const fs::path result = expected.starts_with("\\\\?\\") ? fs::path(expected) : dir.path() / expected;
  if (run.exit_code == 3) {
    // The system refused the name: that is a Create failure with its reason.
    EXPECT_NE(run.output.find("- Cannot create \"" + name + "\": "), std::string::npos) << run.output;
    return;
  }
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_EQ(fs::file_size(result, ignored), kBmpSize) << name << ": " << ignored.message();
}

INSTANTIATE_TEST_SUITE_P(Forms, WindowsPaths, ::testing::ValuesIn(kPaths),
                         [](const auto& test) { return std::string(test.param.label); });

// Names no Windows file can have fail at Create, before a byte is written,
// with the reason the file systems give; the longest name the volume allows
// still converts.
struct UnholdableCase {
  const char* label;
  std::string (*name)(const std::string& folder);
  bool holdable;
};

const UnholdableCase kUnholdable[] = {
    {"LongestComponent", [](const std::string&) { return std::string(251, 'n') + ".bmp"; }, true},
    {"ComponentTooLong", [](const std::string&) { return std::string(252, 'n') + ".bmp"; }, false},
    {"PrefixedComponentTooLong",
     [](const std::string& folder) { return "\\\\?\\" + folder + "\\" + std::string(300, 'n') + ".bmp"; }, false},
    {"LessThan", [](const std::string&) { return std::string("a<b.bmp"); }, false},
    {"GreaterThan", [](const std::string&) { return std::string("a>b.bmp"); }, false},
    {"ColonNotOfADrive", [](const std::string&) { return std::string("ab:c.bmp"); }, false},
    {"Quote", [](const std::string&) { return std::string("a\"b.bmp"); }, false},
    {"Bar", [](const std::string&) { return std::string("a|b.bmp"); }, false},
    {"QuestionMark", [](const std::string&) { return std::string("a?b.bmp"); }, false},
    {"Star", [](const std::string&) { return std::string("a*b.bmp"); }, false},
    {"ControlCharacter",
     [](const std::string&) {
       return std::string(
           "a\x01"
           "b.bmp");
     },
     false},
    {"Tab", [](const std::string&) { return std::string("a\tb.bmp"); }, false},
    {"UnitSeparator",
     [](const std::string&) {
       return std::string(
           "a\x1F"
           "b.bmp");
     },
     false},
    {"InAFolderName", [](const std::string&) { return std::string("sub|x\\out.bmp"); }, false},
    {"PrefixedWithStar", [](const std::string& folder) { return "\\\\?\\" + folder + "\\a*b.bmp"; }, false},
    {"OnAShare", [](const std::string&) { return std::string("\\\\localhost\\share\\a|b.bmp"); }, false},
    {"PrefixedOnAShare", [](const std::string&) { return std::string("\\\\?\\UNC\\localhost\\share\\a|b.bmp"); },
     false},
};

void PrintTo(const UnholdableCase& c, std::ostream* out) { *out << c.label; }

class UnholdableNames : public ::testing::TestWithParam<UnholdableCase> {};

TEST_P(UnholdableNames, FailAtCreateWithTheSystemsReason) {
  const UnholdableCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("in.at"), Picture());
  const std::string name = c.name(fs::absolute(dir.path()).string());
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"in.at", name}, dir.path().string());
  EXPECT_FALSE(HasTemporaryFile(dir.path()));
  if (c.holdable) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.at", name}));
    return;
  }
  EXPECT_EQ(run.exit_code, 3) << run.output;
  // A control character may be shown otherwise in the message than typed.
  EXPECT_NE(run.output.find("- Cannot create \""), std::string::npos) << run.output;
  const std::string reason = "\": " + atlo::os::SystemErrorText(ERROR_INVALID_NAME) + ".\n";
  EXPECT_TRUE(run.output.ends_with(reason)) << run.output;
  if (name.find_first_of("\x01\t\x1F") == std::string::npos) {
    EXPECT_NE(run.output.find("Error saving BMP: " + name + "\n- Cannot create \"" + name + reason), std::string::npos)
        << run.output;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.at"}));
}

INSTANTIATE_TEST_SUITE_P(Names, UnholdableNames, ::testing::ValuesIn(kUnholdable),
                         [](const auto& test) { return std::string(test.param.label); });

#endif  // _WIN32

}  // namespace
