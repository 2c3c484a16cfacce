/*
 * Compares device and inode numbers, so two descriptors, or a name and a descriptor, match
 * whenever they reach one file. Both output checks end in IsStandardOutputFile and differ only in
 * how they fill the `stat` they pass to it. A query that fails there answers false.
 */
#include "common/os/StandardOutput.h"

#include <sys/stat.h>
#include <unistd.h>

namespace atloconv::common::os {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool IsNullDevice(const struct stat& st) {
  struct stat null {};
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && SameFile(st, null);
}

bool IsStandardOutputFile(const struct stat& st) {
  struct stat out {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && SameFile(st, out) && !IsNullDevice(st);
}

}  // namespace

bool IsStandardOutput(std::intptr_t handle) noexcept {
  struct stat st {};
  return ::fstat(static_cast<int>(handle), &st) == 0 && IsStandardOutputFile(st);
}

bool NameIsStandardOutput(const char* name) noexcept {
  struct stat st {};
  return ::stat(name, &st) == 0 && IsStandardOutputFile(st);
}

bool StandardErrorIsSeparate() noexcept {
  struct stat err {};
  struct stat out {};
  if (::fstat(STDERR_FILENO, &err) != 0) return false;
  // A closed standard output shares nothing, so an open standard error then counts as separate.
  return ::fstat(STDOUT_FILENO, &out) != 0 || !SameFile(err, out);
}

}  // namespace atloconv::common::os
