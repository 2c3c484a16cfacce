/*
 * Runs a program to its end and returns how it ended with what it wrote, putting the words of an
 * optional wrapper command before it. On Windows the output goes to temporary files that are read
 * back and removed after the wait. On POSIX, RunProgram hands over to RunProgramIn, which prepares
 * the arguments and environment, forks, and lets the child redirect, limit and demote itself
 * before the exec. The parent meanwhile acts or sends a signal, drains the pipe if there is one,
 * waits, and only then reads the captured files back.
 */
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>

#include "text/Utf16.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ProgramCopy.h"

namespace testing_support {

namespace {

// Splits at white space alone, with no quoting: "tool -q" gives two words, and a word cannot hold
// a blank. An unset or blank variable gives none, which RunningWrapped takes as not wrapped.
std::vector<std::string> WrapperWords() {
  std::vector<std::string> words;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no thread of a test program changes the environment
  const char* wrapper = std::getenv("ATLOCONV_TEST_WRAPPER");
  std::istringstream in(wrapper != nullptr ? wrapper : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

bool RunningWrapped() { return !WrapperWords().empty(); }

#ifdef _WIN32

namespace {

// Binary mode keeps the line ends as the program wrote them. A file that cannot be opened gives
// empty text.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Quotes one argument so that the C runtime splits it back unchanged.
std::string Quote(const std::string& arg) {
  std::string quoted = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    // What a run of backslashes means depends on the character after it, so the run is only
    // counted until that comes.
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Before a quote the run is doubled and one more escapes the quote: one backslash and a quote
    // become three and a quote. Before any other character the run stays as it is.
    quoted.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(2 * slashes, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace

// RunProgram ignores its limits on this platform, so a test that needs one has to ask here first.
bool HaveAddressSpaceLimit() { return false; }

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                         const ProgramLimits&) {
  // The names differ by process ID only, so runs within one process must not overlap.
  const auto out_path =
      std::filesystem::temp_directory_path() / ("atloconv-out-" + std::to_string(GetCurrentProcessId()));
  const auto err_path = out_path.string() + ".err";
  // TRUE makes the handles inheritable; without it the child could not use them as its standard
  // streams.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out =
      CreateFileA(out_path.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  std::string command;
  for (const auto& word : WrapperWords()) command += Quote(word) + " ";
  command += Quote(program);
  for (const auto& arg : args) command += " " + Quote(arg);
  // Wide, so that names outside the ANSI code page reach the program whole.
  std::wstring wide_command = atlo::text::Widen(command);
  const std::wstring wide_cwd = atlo::text::Widen(cwd);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ProgramResult result;
  // With no application name given, the program is the first word of the command line, which must
  // be writable because CreateProcessW may change it.
  if (CreateProcessW(nullptr, wide_command.data(), nullptr, nullptr, TRUE, 0, nullptr, wide_cwd.c_str(), &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exit_code = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    result.errors = "CreateProcess failed: " + std::to_string(GetLastError());
  }
  // Closed before the files are read and removed: these handles do not share deletion, so an open
  // one would make the removal fail.
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  result.output = Slurp(out_path);
  result.errors += Slurp(err_path);
  std::error_code ignored;
  std::filesystem::remove(out_path, ignored);
  std::filesystem::remove(err_path, ignored);
  return result;
}

#else

bool HaveAddressSpaceLimit() { return true; }

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                         const ProgramLimits& limits) {
  // Only the address space limit is carried over; the rest of the setup keeps its defaults.
  ProcessSetup setup;
  setup.address_space = limits.address_space;
  return RunProgramIn(program, args, cwd, setup);
}

namespace {

// The child wrote through a duplicate that shares this file's offset, which therefore stands at
// the end until rewound. Closes the file, so the caller must not use it again.
std::string ReadBack(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  (void)std::fclose(file);  // read back already: nothing is lost
  return text;
}

}  // namespace

ProgramResult RunProgramIn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                           const ProcessSetup& setup) {
  using Output = ProcessSetup::Output;
  // Another user may not reach the build tree: that user runs a copy.
  const bool as_user = setup.user >= 0 && geteuid() == 0;
  const ProgramCopy copy = as_user ? CopyOfProgramFor(program, setup.user) : ProgramCopy{program, "", ""};
  if (!copy.problem.empty()) {
    ProgramResult unstarted;
    unstarted.errors = copy.problem;
    return unstarted;
  }
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int pipe_ends[2] = {-1, -1};
  if (setup.output == Output::kPipe && pipe(pipe_ends) != 0) return {};
  // The argument and environment arrays are complete before the fork, so the child need not
  // allocate. They point into the strings, which must not change from here on.
  std::vector<std::string> argv_text = WrapperWords();
  argv_text.push_back(copy.path);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_text = EnvironmentFor(copy);
  std::vector<char*> environment;
  environment.reserve(environment_text.size() + 1);
  for (auto& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);

  ProgramResult result;
  const pid_t pid = fork();
  // The child leaves by _exit, so stdio buffers copied from the parent are not flushed twice. Code
  // 127 means a redirection, the chdir or the exec failed, 126 that a signal, limit or user could
  // not be set.
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in < 0 || dup2(null_in, 0) < 0 || dup2(fileno(err), 2) < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    if (setup.output == Output::kCapture && dup2(fileno(out), 1) < 0) _exit(127);
    if (setup.output == Output::kPipe && (dup2(pipe_ends[1], 1) < 0 || close(pipe_ends[0]) != 0)) _exit(127);
    if (setup.output == Output::kPipe) close(pipe_ends[1]);
    if (setup.output == Output::kClosed) close(1);
    if (setup.output == Output::kNull) {
      const int null_out = open("/dev/null", O_WRONLY);
      if (null_out < 0 || dup2(null_out, 1) < 0) _exit(127);
    }
    // Comes after standard output has been settled, since it copies whatever descriptor 1 is by
    // now.
    if (setup.errors_to_output && dup2(1, 2) < 0) _exit(127);
    // The test runner's own dispositions must not leak into the program.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
      if (signal(sig, SIG_DFL) == SIG_ERR) _exit(126);
    }
    // Must follow the loop above, which would reset the signal; an ignored signal stays ignored
    // across the exec.
    if (setup.ignored_signal != 0 && signal(setup.ignored_signal, SIG_IGN) == SIG_ERR) _exit(126);
    // A program ended by a fault (or a signal sent as one) leaves no core.
    const rlimit no_core{0, 0};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(126);
    if (setup.address_space != 0) {
      const rlimit limit{setup.address_space, setup.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (setup.file_size_limit != 0) {
      const rlimit limit{setup.file_size_limit, setup.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (setup.open_files != 0) {
      const rlimit limit{setup.open_files, setup.open_files};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    // Groups go first and the user last: once setuid has given up root, the other two calls would
    // be refused.
    if (setup.user >= 0 && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(setup.user)) != 0 ||
          setuid(static_cast<uid_t>(setup.user)) != 0) {
        _exit(126);
      }
    }
    // The chdir has already happened, so a relative path with a slash in it is resolved against
    // cwd.
    execvpe(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  // While the parent held a write end, its reads would never see the end of the pipe.
  if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  if (pid > 0 && (setup.signal != 0 || setup.meanwhile)) {
    // Polls about once a millisecond, 20000 times at most, then goes ahead even if ready has not
    // come true.
    for (int i = 0; i < 20000 && setup.ready && !setup.ready(); ++i) usleep(1000);
    if (setup.meanwhile) setup.meanwhile();
    if (setup.signal != 0) kill(pid, setup.signal);
  }
  if (pipe_ends[0] >= 0) {
    char chunk[65536];
    std::size_t taken = 0;
    // Stops at the end of the output or at the limit: with 70000, a full first read of 65536
    // leaves 4464 to ask for. Closing the read end then makes further writes by the program fail
    // with SIGPIPE or EPIPE.
    while (taken < setup.pipe_read_limit) {
      const std::size_t want = std::min(sizeof chunk, setup.pipe_read_limit - taken);
      const ssize_t n = read(pipe_ends[0], chunk, want);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.output.append(chunk, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
    }
    close(pipe_ends[0]);
  }
  int status = 0;
  bool ended = false;
  // The timeout counts from here, after the pipe has been dealt with, not from the fork.
  if (pid > 0 && setup.timeout.count() > 0) {
    const auto deadline = std::chrono::steady_clock::now() + setup.timeout;
    for (;;) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        ended = true;
        break;
      }
      if (done < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);  // still unwaited for, so the pid is still this child's
        break;
      }
      usleep(1000);
    }
  }
  // A child reaped in the loop must not be waited for again, as that call would fail and its
  // status be lost. One just killed, or run without a timeout, is reaped here.
  if (pid > 0 && (ended || waitpid(pid, &status, 0) == pid)) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  }
  // Read in every mode because this also closes the file, but kept only for kCapture, so that text
  // taken from the pipe is not overwritten.
  std::string captured = ReadBack(out);
  if (setup.output == Output::kCapture) result.output = std::move(captured);
  result.errors = ReadBack(err);
  return result;
}

#endif

}  // namespace testing_support
