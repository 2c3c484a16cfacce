// The system calls by which an output reaches the disk and its place, whose
// effect no result of a save shows (a sync, a request to start writing back,
// the rename over the old file, and for outputs made durable together the
// sync of a whole file system and of a folder's entries), behind a table
// that a test may replace with calls of its own to trace them. The programs
// never replace it: each call costs one indirect call beside the system call
// it makes.
#pragma once

#include <sys/types.h>

namespace atlo::os {

struct OutputCalls {
  // fsync(fd): 0, or -1 with errno set.
  int (*sync)(int fd);
  // Asks the kernel to start writing bytes [from, from + size) of `fd` out
  // (sync_file_range with SYNC_FILE_RANGE_WRITE, where the system has it); a
  // request only, whose result nothing needs.
  void (*write_back)(int fd, off_t from, off_t size);
  // renameat(folder, from, folder, to): 0, or -1 with errno set.
  int (*rename)(int folder, const char* from, const char* to);
  // syncfs(fd) of the file system that holds the open folder `fd`: 0, or -1
  // with errno set (ENOSYS where the system has no such call).
  int (*sync_file_system)(int fd);
  // fsync(fd) of the open folder `fd`, for its entries: 0, or -1 with errno
  // set.
  int (*sync_folder)(int fd);
};

// The calls every output makes: the system's own unless a test has set
// others, which it does while no save runs, and puts back afterwards.
extern OutputCalls g_output_calls;

}  // namespace atlo::os
