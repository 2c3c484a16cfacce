/*
 * Writes a failure's block piece by piece to the console and returns the matching exit code. The
 * public functions choose title, name and status; WriteBlock then passes the last two through
 * WriteName and WriteStatus, which each branch on whether the console is a terminal. Names travel
 * as spans of views, so an appended suffix needs no joined string.
 */
#include "single/ErrorBlocks.h"

#include <atloconv/AtloImage.h>

#include <array>
#include <span>
#include <string_view>

#include "common/Console.h"
#include "common/ShownName.h"
#include "text/NameCut.h"

namespace atloconv::single {

namespace {

using Name = std::span<const std::string_view>;

void Out(const char* data, std::size_t size) { common::ConsoleWrite(data, size); }

void WriteText(std::string_view text) { common::ConsoleWrite(text.data(), text.size()); }

void WriteName(Name name) {
  if (!common::ConsoleIsTerminal()) {
    // No separator goes between the parts, so the input and its suffix read as one name.
    for (std::string_view part : name) WriteText(part);
    return;
  }
  common::WriteShownName(name, common::kWholeName, Out);
}

// The status of a failure with `parts` (a file failure) is written from
// them as the library words it, `Cannot <op> "<name>": <reason>.`, with the
// shown form of the name shortened as the library shortens it.
void WriteStatus(std::string_view status, const atlo::FailureParts* parts) {
  if (!common::ConsoleIsTerminal()) {
    WriteText(status);
    return;
  }
  // Without an operation the sentence cannot be rebuilt from parts, so the finished status text is
  // shown instead.
  if (parts == nullptr || parts->operation == nullptr) {
    common::WriteShownText(status, Out);
    return;
  }
  const std::string_view name = parts->name;
  const std::array<std::string_view, 3> head{"Cannot ", parts->operation, " \""};
  const std::array<std::string_view, 3> tail{"\": ", parts->reason, "."};
  for (std::string_view part : head) common::WriteShownText(part, Out);
  // The name's room depends on the shown size of the text around it. With the operation "open",
  // the head `Cannot open "` takes 7 + 4 + 2 = 13 characters, and the tail takes the reason plus
  // 4.
  common::WriteShownName(Name(&name, 1), atlo::text::NameRoom(common::ShownSize(head) + common::ShownSize(tail)), Out);
  for (std::string_view part : tail) common::WriteShownText(part, Out);
}

void WriteBlock(std::string_view title, Name name, const char* status, const atlo::FailureParts* parts) {
  WriteText(title);
  WriteName(name);
  WriteText("\n- ");
  // A string_view built from a null pointer is undefined, so a null status becomes empty text.
  WriteStatus(status != nullptr ? status : "", parts);
  WriteText("\n");
}

}  // namespace

ExitCode WriteLoadError(const CommandLine& command, const char* status, const atlo::FailureParts* parts) noexcept {
  // `name` must stay a local variable: the span passed on points to it.
  const std::string_view name = command.input != nullptr ? command.input : "";
  WriteBlock("Error loading Atlo: ", Name(&name, 1), status, parts);
  return ExitCode::kLoadFailed;
}

ExitCode WriteLoadOutOfMemory(const CommandLine& command) noexcept {
  return WriteLoadError(command, atlo::MessageText(atlo::IDS_ERR_OUT_OF_MEMORY));
}

ExitCode WriteSaveError(const CommandLine& command, const char* status, const atlo::FailureParts* parts) noexcept {
  // Held in a variable because View() points into it until the block is written.
  const OutputNameParts output = OutputNameOf(command);
  WriteBlock("Error saving BMP: ", output.View(), status, parts);
  return ExitCode::kSaveFailed;
}

ExitCode WriteSaveOutOfMemory(const CommandLine& command) noexcept {
  return WriteSaveError(command, atlo::MessageText(atlo::IDS_ERR_SAVE_OUT_OF_MEMORY));
}

}  // namespace atloconv::single
