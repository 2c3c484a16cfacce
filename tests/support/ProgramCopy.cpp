#include "ProgramCopy.h"

#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// The folder of the copies of one program, removed by the process that made
// it (a forked child that exits normally must not take it away).
class CopyFolder {
 public:
  CopyFolder() {
    std::string pattern = (fs::temp_directory_path() / "atloconv-program-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    if (chmod(path_.c_str(), 0711) != 0) problem_ = "cannot open " + path_ + " to other users";
  }
  CopyFolder(const CopyFolder&) = delete;
  CopyFolder& operator=(const CopyFolder&) = delete;
  ~CopyFolder() {
    std::error_code ignored;
    if (!path_.empty() && getpid() == owner_) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string path_;
  std::string problem_;
  pid_t owner_ = getpid();
};

struct Copies {
  std::unique_ptr<CopyFolder> folder;
  ProgramCopy copy;                    // the copy with no verdict yet
  std::map<int, ProgramCopy> by_user;  // with each user's verdict
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct Outcome {
  bool exited = false;
  int exit_code = -1;
  std::string output;
  std::string errors;
};

std::string ReadBack(std::FILE* file) {
  std::string text;
  if (file == nullptr) return text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  (void)std::fclose(file);  // read back already
  return text;
}

// Runs `path` without arguments (which only shows the program's usage) in
// "/", as `user` unless that is -1.
Outcome Run(const std::string& path, std::vector<std::string> environment_text, int user) {
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  const std::vector<char*> environment = Pointers(environment_text);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome outcome;
  const pid_t pid = out != nullptr && err != nullptr ? fork() : -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || dup2(fileno(out), 1) < 0 || dup2(fileno(err), 2) < 0 || chdir("/") != 0) {
      _exit(126);
    }
    if (user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(user)) != 0 ||
                      setuid(static_cast<uid_t>(user)) != 0)) {
      _exit(126);
    }
    execve(argv[0], argv, environment.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exit_code = WEXITSTATUS(status);
  }
  outcome.output = ReadBack(out);
  outcome.errors = ReadBack(err);
  return outcome;
}

// The shared libraries `program` loads, as the loader finds them for root:
// the name it asks for and the file it takes.
std::vector<std::pair<std::string, std::string>> SharedLibraries(const std::string& program) {
  std::vector<std::string> environment = EnvironmentFor(ProgramCopy{});
  environment.emplace_back("LD_TRACE_LOADED_OBJECTS=1");  // list them, run nothing
  const Outcome listing = Run(program, environment, -1);
  std::vector<std::pair<std::string, std::string>> libraries;
  if (!listing.exited || listing.exit_code != 0) return libraries;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t arrow = line.find(" => ");
    const std::size_t address = line.rfind(" (");
    if (arrow == std::string::npos || address == std::string::npos || address < arrow) continue;
    const std::size_t name = line.find_first_not_of(" \t");
    std::string file = line.substr(arrow + 4, address - arrow - 4);
    if (file.starts_with("/")) libraries.emplace_back(line.substr(name, arrow - name), std::move(file));
  }
  return libraries;
}

// True when a user who is neither the owner of `file` nor in its group, nor
// of any folder above it, can read it.
bool OthersCanRead(const fs::path& file) {
  std::error_code error;
  if ((fs::status(file, error).permissions() & fs::perms::others_read) == fs::perms::none) return false;
  for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if ((fs::status(folder, error).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
    if (folder == folder.root_path()) break;
  }
  return !error;
}

// Copies `from` to `to`, readable and runnable by every user.
std::string CopyOpen(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, error);
  // The build may leave its files to their owner alone (umask 077).
  if (!error)
    fs::permissions(to,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    error);
  return error ? "cannot copy " + from.string() + " to " + to.string() + ": " + error.message() : "";
}

// Copies `program`, and each shared library it loads from where other users
// cannot read it (the build's own), into a new folder; sets `copy.problem`
// when it cannot.
void MakeCopy(const std::string& program, Copies& copies) {
  copies.folder = std::make_unique<CopyFolder>();
  ProgramCopy& copy = copies.copy;
  const std::string& folder = copies.folder->path();
  if (folder.empty()) {
    copy.problem = "cannot make a folder in " + fs::temp_directory_path().string();
    return;
  }
  if (!copies.folder->problem().empty()) {
    copy.problem = copies.folder->problem();
    return;
  }
  const fs::path target = fs::path(folder) / fs::path(program).filename();
  copy.problem = CopyOpen(program, target);
  if (!copy.problem.empty()) return;
  copy.path = target.string();
  for (const auto& [name, file] : SharedLibraries(program)) {
    if (OthersCanRead(file)) continue;
    copy.problem = CopyOpen(file, fs::path(folder) / name);
    if (!copy.problem.empty()) return;
    copy.library_path = folder;
  }
}

// Why the copy does not start as `user`, or "".
std::string TryAs(const ProgramCopy& copy, int user) {
  const Outcome trial = Run(copy.path, EnvironmentFor(copy), user);
  if (trial.exited && trial.exit_code != 126 && trial.exit_code != 127) return "";
  std::string why = "user " + std::to_string(user) + " cannot run " + copy.path;
  if (trial.exited) why += " (exit code " + std::to_string(trial.exit_code) + ")";
  if (!trial.errors.empty()) why += ": " + trial.errors;
  return why;
}

}  // namespace

std::vector<std::string> EnvironmentFor(const ProgramCopy& copy) {
  constexpr std::string_view kName = "LD_LIBRARY_PATH=";
  std::vector<std::string> environment;
  std::string library_path = copy.library_path;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (library_path.empty() || !text.starts_with(kName)) {
      environment.emplace_back(text);
    } else if (text.size() > kName.size()) {
      library_path += ":" + std::string(text.substr(kName.size()));
    }
  }
  if (!library_path.empty()) environment.push_back(std::string(kName) + library_path);
  return environment;
}

const ProgramCopy& CopyOfProgramFor(const std::string& program, int user) {
  static std::map<std::string, Copies> copies;
  Copies& of_program = copies[program];
  if (!of_program.folder) MakeCopy(program, of_program);
  const auto [found, made] = of_program.by_user.try_emplace(user, of_program.copy);
  if (made && found->second.problem.empty()) found->second.problem = TryAs(found->second, user);
  return found->second;
}

std::string WhyCannotRunAs(const std::string& program, int user) {
  if (geteuid() != 0) return "needs root to run the program as another user";
  return CopyOfProgramFor(program, user).problem;
}

}  // namespace testing_support

#endif  // _WIN32
