// The error blocks of a failed load or save: the one writer of each, for the
// run, the save and the last-resort handler alike. None allocates, so each
// can be written when memory has run out.
//
// A block is two lines, "Error loading Atlo: <input>" or "Error saving BMP:
// <output>", then "- <status>". On a terminal the names (and the status,
// which may name the file too) are shown as ShownName.h says; the status of
// a file failure is then written from its parts (atlo::FailureParts) as the
// library words it, with the shown form of the name in it, shortened to the
// library's limit where needed. Redirected, every byte is as given.
#pragma once

#include <atloconv/AtloImage.h>

#include "single/CommandLine.h"
#include "single/ExitCode.h"

namespace atloconv::single {

// The load error block for the input of `command`, with the parts of a file
// failure when there are any; returns kLoadFailed.
ExitCode WriteLoadError(const CommandLine& command, const char* status,
                        const atlo::FailureParts* parts = nullptr) noexcept;
// The same, with the text of the load's out-of-memory status.
ExitCode WriteLoadOutOfMemory(const CommandLine& command) noexcept;

// The save error block for the output of `command`, named as OutputName
// builds it without building it, with the parts of a file failure when
// there are any; returns kSaveFailed.
ExitCode WriteSaveError(const CommandLine& command, const char* status,
                        const atlo::FailureParts* parts = nullptr) noexcept;
// The same, with the text of the save's out-of-memory status.
ExitCode WriteSaveOutOfMemory(const CommandLine& command) noexcept;

}  // namespace atloconv::single
