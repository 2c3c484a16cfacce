// The program on a real pseudo-terminal: the counter is paced there, while a
// redirected run keeps every step.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <atloconv/AtloImage.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "AtloBuilder.h"
#include "Process.h"
#include "TempDir.h"

using namespace atlo;

namespace {

using namespace testing_support;

// Runs the program in `cwd` with standard output on a new pseudo-terminal in
// raw mode (bytes unchanged), draining it as a terminal would; returns every
// byte it received, or nothing when no terminal can be had.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd, int& exit_code) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  char slave_name[128];
  if (ptsname_r(master, slave_name, sizeof slave_name) != 0) {
    close(master);
    return {};
  }
  std::vector<std::string> words{ATLOCONV_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name, O_RDWR);
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) _exit(127);
    cfmakeraw(&mode);
    if (tcsetattr(slave, TCSANOW, &mode) != 0 || dup2(slave, 1) < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    close(master);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string received;
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the program has ended and closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return received;
}

std::string AfterLastCarriageReturn(const std::string& text) { return text.substr(text.rfind('\r') + 1); }

std::string Tail(const std::string& text) { return text.substr(text.size() > 300 ? text.size() - 300 : 0); }

TEST(Terminal, CounterIsPacedWhileRedirectedOutputKeepsEveryStep) {
  if (RunningWrapped()) GTEST_SKIP() << "the pacing is a matter of time, which a wrapper changes";
  TempDir dir;
  // 80 x 2,000 cells: 32,000 scan lines, so 32,000 counter steps in the save.
  Bytes picture = AtloHeader(80, 2000, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
  for (int r = 0; r < 2000; ++r) Append(picture, {0xFF, static_cast<std::uint8_t>(r), 0x1E, 0xCF, 0xB1, 0x9F});
  WriteFile(dir.File("in.at"), picture);

  int exit_code = -1;
  const std::string shown = RunOnTerminal({"in.at", "tty.bmp"}, dir.path().string(), exit_code);
  if (shown.empty()) GTEST_SKIP() << "no pseudo-terminal here";
  const ProgramResult redirected = RunProgram(ATLOCONV_PROGRAM, {"in.at", "file.bmp"}, dir.path().string());

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(redirected.exit_code, 0);
  EXPECT_EQ(ReadFile(dir.File("tty.bmp")), ReadFile(dir.File("file.bmp")));
  EXPECT_NE(redirected.output.find("Image - 31999/32000"), std::string::npos);
  EXPECT_LT(shown.size() * 20, redirected.output.size()) << shown.size() << " vs " << redirected.output.size();
  EXPECT_EQ(AfterLastCarriageReturn(shown), AfterLastCarriageReturn(redirected.output));
  // Every stage text and message reaches the terminal.
  for (const char* text :
       {"Loading ATLO...\n", "Open", "Image (compressed)", "Close", "Saving BMP...\n", "Create", "Header"}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text;
  }
}

// A name with control characters reaches a terminal escaped, in the
// program's own line and in the library's status alike, shortened there as
// shown; redirected, every byte stays as given.
TEST(Terminal, ControlCharactersOfNamesAreShownEscaped) {
  TempDir dir;
  WriteFile(dir.File("in.at"), Concat({AtloHeader(1, 1, 16, FLAG_NO_BLINK), Bytes{0x41, 0x07}}));
  // ESC, BEL, CR; U+009B as UTF-8 and as a lone byte; then U+201C and U+00E9,
  // whose bytes 0x80 and 0x9C are part of their characters.
  const std::string hostile = "\x1b]0;pwned\x07\x1b[2J\r\xc2\x9b\x9b\xe2\x80\x9c\xc3\xa9";
  const std::string shown = "\\e]0;pwned\\x07\\e[2J\\r\\xc2\\x9b\\x9b\xe2\x80\x9c\xc3\xa9";
  const std::string reason = ": No such file or directory.\n";
  struct Case {
    std::vector<std::string> args;
    std::string redirected;  // the error block as the program writes it to a file
    std::string on_terminal;
  };
  const Case cases[] = {
      {{hostile + ".at"},
       "Error loading Atlo: " + hostile + ".at\n- Cannot open \"" + hostile + ".at\"" + reason,
       "Error loading Atlo: " + shown + ".at\n- Cannot open \"" + shown + ".at\"" + reason},
      {{"in.at", hostile + "/out.bmp"},
       "Error saving BMP: " + hostile + "/out.bmp\n- Cannot create \"" + hostile + "/out.bmp\"" + reason,
       "Error saving BMP: " + shown + "/out.bmp\n- Cannot create \"" + shown + "/out.bmp\"" + reason},
      {{hostile},
       "Error loading Atlo: " + hostile + "\n- Cannot open \"" + hostile + "\"" + reason,
       "Error loading Atlo: " + shown + "\n- Cannot open \"" + shown + "\"" + reason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProgramResult redirected = RunProgram(ATLOCONV_PROGRAM, c.args, dir.path().string());
    EXPECT_NE(redirected.exit_code, 0);
    EXPECT_TRUE(redirected.output.ends_with(c.redirected)) << Tail(redirected.output);
    int exit_code = -1;
    const std::string terminal = RunOnTerminal(c.args, dir.path().string(), exit_code);
    if (terminal.empty()) GTEST_SKIP() << "no pseudo-terminal here";
    EXPECT_EQ(exit_code, redirected.exit_code);
    EXPECT_TRUE(terminal.ends_with(c.on_terminal)) << Tail(terminal);
    EXPECT_EQ(terminal.find_first_of("\x1b\x07"), std::string::npos);
  }

  // A name whose shown form passes what a status may hold (1,023 bytes)
  // gives way in its middle, between whole escapes.
  const std::string name = std::string(250, '\x1b') + "/" + std::string(150, '\x07') + ".at";
  int exit_code = -1;
  const std::string terminal = RunOnTerminal({name}, dir.path().string(), exit_code);
  EXPECT_EQ(exit_code, 2);
  const std::size_t status = terminal.find("\n- ");
  ASSERT_NE(status, std::string::npos) << Tail(terminal);
  const std::string line = terminal.substr(status + 3);
  EXPECT_LE(line.size(), 1024u);  // the text and its line end
  EXPECT_TRUE(line.starts_with("Cannot open \"\\e\\e")) << line;
  EXPECT_NE(line.find("\\e...\\x07"), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with("\\x07.at\"" + reason)) << line;
}

}  // namespace

#endif  // _WIN32
