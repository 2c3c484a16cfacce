// The error blocks of a failed load or save: the one writer of each, for the
// run, the save and the last-resort handler alike. None allocates, so each
// can be written when memory has run out.
//
// A block is two lines, "Error loading Atlo: <input>" or "Error saving BMP:
// <output>", then "- <status>". On a terminal the names (and the status,
// which may name the file too) are shown as ShownName.h says; a status that
// names the file as the library's file errors do (`Cannot <op> "<name>":
// <reason>.`) is then written with the shown form of the name in it,
// shortened to the library's 1,023 bytes where needed. Redirected, every byte
// is as given.
#pragma once

namespace atloconv {

// The load error block for `input`; returns the exit code of a failed load.
int WriteLoadError(const char* input, const char* status) noexcept;
// The same, with the text of the load's out-of-memory status.
int WriteLoadOutOfMemory(const char* input) noexcept;

// The save error block for the output of the command line `argc`/`argv`,
// named as OutputName builds it without building it; returns the exit code
// of a failed save.
int WriteSaveError(int argc, char** argv, const char* status) noexcept;
// The same, with the text of the save's out-of-memory status.
int WriteSaveOutOfMemory(int argc, char** argv) noexcept;

}  // namespace atloconv
