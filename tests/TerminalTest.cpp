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
  const std::string slave_name = ptsname(master);
  std::vector<std::string> words{ATLOCONV_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);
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

}  // namespace

#endif  // _WIN32
