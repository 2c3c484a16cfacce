#include "batch/os/Machine.h"

#include <sched.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace atloconv::batch::os {

namespace {

// The least of `value` and `limit`, where 0 stands for no limit.
std::uint64_t Least(std::uint64_t value, std::uint64_t limit) {
  if (limit == 0) return value;
  if (value == 0) return limit;
  return std::min(value, limit);
}

std::uint64_t ResourceLimit(int resource) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// The control group of the process (version 2), as /proc/self/cgroup names
// it: "/a/b"; empty when it has none.
std::string ControlGroup() {
  std::FILE* groups = std::fopen("/proc/self/cgroup", "re");
  if (groups == nullptr) return {};
  char line[4096];
  std::string path;
  while (std::fgets(line, sizeof line, groups) != nullptr) {
    if (std::strncmp(line, "0::", 3) == 0) {
      path = line + 3;
      while (!path.empty() && path.back() == '\n') path.pop_back();
      break;
    }
  }
  (void)std::fclose(groups);
  return path;
}

// The number in the file `name` (memory.max), 0 for "max", none or junk.
std::uint64_t NumberIn(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "re");
  if (file == nullptr) return 0;
  std::uint64_t value = 0;
  char text[32];
  if (std::fgets(text, sizeof text, file) != nullptr && std::isdigit(static_cast<unsigned char>(text[0]))) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(text, &end, 10);
    if (errno == 0 && (*end == '\n' || *end == '\0')) value = number;
  }
  (void)std::fclose(file);
  return value;
}

// The memory.max of the process's version 2 control group, 0 for "max" or
// none. Read through stdio once, at start-up.
std::uint64_t ControlGroupLimit() {
  std::string path = ControlGroup();
  if (path.empty()) return 0;
  std::uint64_t least = 0;
  // A limit on any group above the process's holds it too.
  for (;;) {
    least = Least(least, NumberIn("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/memory.max"));
    if (path == "/" || path.empty()) break;
    const std::size_t slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return least;
}

}  // namespace

unsigned UsableCores() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

std::uint64_t UsableMemory() noexcept {
  std::uint64_t memory = 0;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  memory = Least(memory, ResourceLimit(RLIMIT_AS));
  memory = Least(memory, ResourceLimit(RLIMIT_DATA));
  try {
    memory = Least(memory, ControlGroupLimit());
  } catch (...) {  // NOLINT(bugprone-empty-catch): no memory for the look-up leaves the other limits
  }
  return memory;
}

std::uint64_t OpenFileLimit() noexcept {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? 0 : static_cast<std::uint64_t>(limit.rlim_cur);
}

void UseOneAllocatorPool() noexcept {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  (void)::mallopt(M_ARENA_MAX, 1);  // NOLINT(concurrency-mt-unsafe): before any thread starts
#endif
}

}  // namespace atloconv::batch::os
