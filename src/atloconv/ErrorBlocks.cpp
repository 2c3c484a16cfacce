/*
 * Puts together the error blocks of a failed load or save and returns the matching exit code. The
 * out-of-memory variants go through the plain ones, which pass title, name and status to
 * WriteBlock. The name and the status each take their own path there, depending on whether the
 * console is a terminal. Text travels as views and fixed arrays, so no joined string is ever
 * built.
 */
#include "atloconv/ErrorBlocks.h"

#include <atloconv/AtloImage.h>

#include <array>
#include <span>
#include <string_view>

#include "cli/Console.h"
#include "cli/ShownName.h"
#include "io/NameCut.h"

namespace atloconv {

namespace {

using Name = std::span<const std::string_view>;

void Out(const char* data, std::size_t size) { cli::ConsoleWrite(data, size); }

void WriteText(std::string_view text) { cli::ConsoleWrite(text.data(), text.size()); }

void WriteName(Name name) {
  if (!cli::ConsoleIsTerminal()) {
    for (std::string_view part : name) WriteText(part);
    return;
  }
  cli::WriteShownName(name, cli::kWholeName, Out);
}

// The status of a failure with `parts` (a file failure) is written from
// them as the library words it, `Cannot <op> "<name>": <reason>.`, with the
// shown form of the name shortened as the library shortens it.
void WriteStatus(std::string_view status, const atlo::FailureParts* parts) {
  if (!cli::ConsoleIsTerminal()) {
    WriteText(status);
    return;
  }
  // Without parts the name cannot be located inside the status, so the text is shown as a whole
  // and not shortened.
  if (parts == nullptr || parts->operation == nullptr) {
    cli::WriteShownText(status, Out);
    return;
  }
  const std::string_view name = parts->name;
  const std::array<std::string_view, 3> head{"Cannot ", parts->operation, " \""};
  const std::array<std::string_view, 3> tail{"\": ", parts->reason, "."};
  for (std::string_view part : head) cli::WriteShownText(part, Out);
  // The name gets the room the other words leave, measured as shown: for the operation "open" the
  // head is 13 bytes when shown unchanged.
  cli::WriteShownName(Name(&name, 1), atlo::io::NameRoom(cli::ShownSize(head) + cli::ShownSize(tail)), Out);
  for (std::string_view part : tail) cli::WriteShownText(part, Out);
}

void WriteBlock(std::string_view title, Name name, const char* status, const atlo::FailureParts* parts) {
  WriteText(title);
  WriteName(name);
  WriteText("\n- ");
  // A string_view must not be built from a null pointer, so a null status leaves the second line
  // as a bare "- ".
  WriteStatus(status != nullptr ? status : "", parts);
  WriteText("\n");
}

}  // namespace

ExitCode WriteLoadError(const CommandLine& command, const char* status, const atlo::FailureParts* parts) noexcept {
  const std::string_view name = command.input != nullptr ? command.input : "";
  WriteBlock("Error loading Atlo: ", Name(&name, 1), status, parts);
  return ExitCode::kLoadFailed;
}

ExitCode WriteLoadOutOfMemory(const CommandLine& command) noexcept {
  return WriteLoadError(command, atlo::MessageText(atlo::IDS_ERR_OUT_OF_MEMORY));
}

ExitCode WriteSaveError(const CommandLine& command, const char* status, const atlo::FailureParts* parts) noexcept {
  const OutputNameParts output = OutputNameOf(command);
  WriteBlock("Error saving BMP: ", output.View(), status, parts);
  return ExitCode::kSaveFailed;
}

ExitCode WriteSaveOutOfMemory(const CommandLine& command) noexcept {
  return WriteSaveError(command, atlo::MessageText(atlo::IDS_ERR_SAVE_OUT_OF_MEMORY));
}

}  // namespace atloconv
