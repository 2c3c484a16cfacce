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
#include <string_view>
#include <system_error>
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

// Copies `program` and the shared libraries beside it (the build puts its
// own there) into a new folder; sets `copy.problem` when it cannot.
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
  std::error_code error;
  const fs::path target = fs::path(folder) / fs::path(program).filename();
  fs::copy_file(program, target, error);
  // The build may leave the program only for its owner (umask 077).
  if (!error)
    fs::permissions(target,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec | fs::perms::group_read |
                        fs::perms::others_read,
                    error);
  if (error) {
    copy.problem = "cannot copy " + program + " to " + folder + ": " + error.message();
    return;
  }
  copy.path = target.string();
  for (const auto& entry : fs::directory_iterator(fs::path(program).parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("lib") || name.find(".so") == std::string::npos) continue;
    fs::copy(entry.path(), fs::path(folder) / name, fs::copy_options::copy_symlinks, error);
    if (!error && !entry.is_symlink())
      fs::permissions(fs::path(folder) / name, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write,
                      error);
    if (error) {
      copy.problem = "cannot copy " + entry.path().string() + " to " + folder + ": " + error.message();
      return;
    }
    copy.library_path = folder;
  }
}

// Why the copy does not start as `user` (it is run without arguments, which
// only shows the usage), or "".
std::string TryAs(const ProgramCopy& copy, int user) {
  std::vector<std::string> environment_text = EnvironmentFor(copy);
  std::vector<char*> environment;
  for (auto& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);
  std::string path = copy.path;
  char* argv[] = {path.data(), nullptr};
  std::FILE* errors = std::tmpfile();
  if (errors == nullptr) return "cannot make a file for the trial run's errors";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(fileno(errors), 2) < 0 || chdir("/") != 0 ||
        setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(user)) != 0 || setuid(static_cast<uid_t>(user)) != 0) {
      _exit(126);
    }
    execve(argv[0], argv, environment.data());
    _exit(127);
  }
  int status = 0;
  const bool waited = pid > 0 && waitpid(pid, &status, 0) == pid;
  std::string said;
  std::rewind(errors);
  for (int c; (c = std::fgetc(errors)) != EOF;) said += static_cast<char>(c);
  std::fclose(errors);
  if (waited && WIFEXITED(status) && WEXITSTATUS(status) != 126 && WEXITSTATUS(status) != 127) return "";
  std::string why = "user " + std::to_string(user) + " cannot run " + copy.path;
  if (waited && WIFEXITED(status)) why += " (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
  if (!said.empty()) why += ": " + said;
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
