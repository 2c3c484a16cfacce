// The operating system's files, behind the source and sink interfaces.
#pragma once

#include <atloconv/AtloImage.h>

#include <memory>
#include <string>

namespace atlo::os {

// Opens the existing file `name` for reading in byte mode; others may read it
// but, where the system allows it, not write it meanwhile. Throws FileError
// ("open") when it cannot be opened.
std::unique_ptr<ReadSource> OpenInputFile(const std::string& name);

// Starts writing the file `name` so that nothing is lost on failure: the
// bytes go to a new temporary file in the same folder, created exclusively,
// which Commit renames over `name` (following a symbolic link to the file it
// names, and keeping the permission bits, owner and attributes of a file it
// replaces). When `name` exists and is not a regular file (a device, a FIFO)
// it is written directly; a file that cannot be replaced but may be written
// (its folder refuses, or it is a mount point) is written in place, locked.
// Throws FileError ("create") when the output cannot be created, also when
// `name` is a folder or a file the user may not write; failures name the
// file as `name`, never the temporary one. `hooks`, when not null, hears
// what an interruption would have to undo (see FileSinkHooks).
std::unique_ptr<WriteSink> CreateOutputFile(const std::string& name, FileSinkHooks* hooks);

}  // namespace atlo::os
