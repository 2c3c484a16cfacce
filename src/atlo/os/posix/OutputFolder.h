// Finding where an output goes, through open folders rather than names.
#pragma once

#include <sys/stat.h>

#include <string>

#include "os/StagedOutput.h"
#include "os/posix/Descriptor.h"

namespace atlo::os {

// Where an output name leads: the open folder that holds (or is to hold) the
// file, and the file's name there, which is one component and not a link.
struct OutputPlace {
  Descriptor folder;
  std::string leaf;
  bool exists = false;
  struct stat st {};  // of the leaf, when it exists
  // The leaf is a link of /proc that stands for a file some process holds
  // open (/proc/self/fd/1, where /dev/stdout leads): its text is no path to
  // replace (a pipe's, a deleted file's, a file outside this mount
  // namespace), so the system follows it, to the open file itself, and `st`
  // is that file's.
  bool open_file_link = false;
  bool derived = false;  // the leaf is of a derived name (see DerivedName)
};

// Walks `name` one component at a time from the current folder (or from the
// root for an absolute name), each through the descriptor of the folder
// before it, so that nothing met once can be swapped for something else
// later. A symbolic link, wherever it is met, is read and its text walked in
// its place, but only under Linux's protected-symlinks rule whatever the
// system's own setting: in a sticky folder that others or the group may write,
// a link is followed only when it belongs to this user or to the folder's
// owner. The links of
// /proc, which no other user can plant, are left to the system (see
// open_file_link). After 40 links the walk fails with ELOOP. Returns 0 or
// the errno of the failure.
int FindOutput(const std::string& name, OutputPlace& place);

// FindOutput for a name of which the program derived all but the first
// `derived.given` bytes: those are walked as above, the rest by the rules of
// DerivedName (no link, no FIFO, device or socket as the leaf, missing
// folders made when asked).
int FindOutput(const std::string& name, const DerivedName& derived, OutputPlace& place);

}  // namespace atlo::os
