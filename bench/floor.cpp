// The least a batch of small conversions costs on a disk: one process loads
// every .at file of a folder and writes its BMP (the whole name with .BMP
// appended) to a temporary file beside it, as the batch does, then makes
// them all durable with one syncfs, renames them over their names and syncs
// the folder once. No safety check, no report, one thread: what is left is
// the file system's own work, the floor for atloconv-batch's time.
//
//   atlo_floor FOLDER [--late-close]
//
// With --late-close, each file that a rename replaces is opened first and
// closed only after the renames and the folder's sync, on 8 threads, so that
// freeing its blocks (and, on a disk mounted with discard, waiting for the
// discard) happens outside the renames. Prints the seconds of each phase.
#include <atloconv/AtloImage.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

bool EndsWithAt(const std::string& name) {
  const std::size_t size = name.size();
  return size > 3 && name[size - 3] == '.' && (name[size - 2] | 0x20) == 'a' && (name[size - 1] | 0x20) == 't';
}

std::vector<std::string> Inputs(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (EndsWithAt(name)) names.push_back(std::move(name));
  }
  return names;
}

std::string TempName(const std::string& name) {
  std::string temp = ".";
  temp.append(name).append(".floor");
  return temp;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Converts every input of `folder` (open as `dir`) into its temporary file.
bool WriteAllFiles(int dir, const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    atlo::CAtloImage image;
    atlo::MemorySink sink;
    std::string input = folder;
    input.append("/").append(name);
    if (!image.Load(input.c_str(), nullptr) || !image.SaveBmp(sink, nullptr)) {
      (void)std::fprintf(stderr, "%s: %s\n", name.c_str(), image.m_strStatus.c_str());
      return false;
    }
    const std::string temp = TempName(name);
    const int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAll(fd, sink.bytes()) || ::close(fd) != 0) {
      std::perror(temp.c_str());
      return false;
    }
  }
  return true;
}

// Renames every temporary file over its BMP's name, first opening the file
// it replaces into `old_files` when `late_close`; then syncs the folder.
bool RenameAll(int dir, const std::vector<std::string>& names, bool late_close, std::vector<int>& old_files) {
  for (const std::string& name : names) {
    const std::string bmp = name + ".BMP";
    if (late_close) {
      const int old = ::openat(dir, bmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (old >= 0) old_files.push_back(old);
    }
    if (::renameat(dir, TempName(name).c_str(), dir, bmp.c_str()) != 0) {
      std::perror(bmp.c_str());
      return false;
    }
  }
  if (::fsync(dir) != 0) std::perror("fsync");
  return true;
}

void CloseOnThreads(const std::vector<int>& files) {
  constexpr std::size_t kClosers = 8;
  std::vector<std::thread> closers;
  for (std::size_t t = 0; t < kClosers && t < files.size(); ++t) {
    closers.emplace_back([&files, t] {
      for (std::size_t i = t; i < files.size(); i += kClosers) (void)::close(files[i]);
    });
  }
  for (std::thread& closer : closers) closer.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    (void)std::fprintf(stderr, "usage: atlo_floor FOLDER [--late-close]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool late_close = argc > 2 && std::strcmp(argv[2], "--late-close") == 0;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    std::perror(folder.c_str());
    return 1;
  }
  const std::vector<std::string> names = Inputs(folder);
  const auto start = Clock::now();
  if (!WriteAllFiles(dir, folder, names)) return 1;
  const double written = Seconds(start);
  auto phase = Clock::now();
  if (::syncfs(dir) != 0) std::perror("syncfs");
  const double synced = Seconds(phase);
  phase = Clock::now();
  std::vector<int> old_files;
  if (!RenameAll(dir, names, late_close, old_files)) return 1;
  const double renamed = Seconds(phase);
  phase = Clock::now();
  CloseOnThreads(old_files);
  const double closed = Seconds(phase);
  (void)::close(dir);
  (void)std::printf(
      "%zu files: write %.3f s, syncfs %.3f s, renames and folder sync %.3f s, late closes %.3f s, all %.3f s\n",
      names.size(), written, synced, renamed, closed, Seconds(start));
  return 0;
}
