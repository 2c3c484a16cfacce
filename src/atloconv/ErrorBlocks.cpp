#include "atloconv/ErrorBlocks.h"

#include <atloconv/AtloImage.h>

#include <span>
#include <string_view>

#include "cli/Console.h"
#include "cli/ShownName.h"

namespace atloconv {

namespace {

using Name = std::span<const std::string_view>;

// The library's limit for a status text (see atlo::FileError).
constexpr std::size_t kMaxStatus = 1023;

std::size_t NameSize(Name name) {
  std::size_t size = 0;
  for (std::string_view part : name) size += part.size();
  return size;
}

char NameByte(Name name, std::size_t i) {
  for (std::string_view part : name) {
    if (i < part.size()) return part[i];
    i -= part.size();
  }
  return '\0';
}

bool NameStartsWith(Name name, std::string_view text) {
  if (text.size() > NameSize(name)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (NameByte(name, i) != text[i]) return false;
  }
  return true;
}

bool NameEndsWith(Name name, std::string_view text) {
  const std::size_t size = NameSize(name);
  if (text.size() > size) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (NameByte(name, size - text.size() + i) != text[i]) return false;
  }
  return true;
}

// True when `quoted` is `name` itself or `name` shortened in its middle, with
// "..." for the bytes left out.
bool IsNameOrShortened(std::string_view quoted, Name name) {
  const std::size_t size = NameSize(name);
  if (quoted.size() == size) return NameStartsWith(name, quoted);
  if (quoted.size() > size) return false;
  for (std::size_t at = quoted.find("..."); at != std::string_view::npos; at = quoted.find("...", at + 1)) {
    if (NameStartsWith(name, quoted.substr(0, at)) && NameEndsWith(name, quoted.substr(at + 3))) return true;
  }
  return false;
}

void Out(const char* data, std::size_t size) { cli::ConsoleWrite(data, size); }

void WriteText(std::string_view text) { cli::ConsoleWrite(text.data(), text.size()); }

void WriteName(Name name) {
  if (!cli::ConsoleIsTerminal()) {
    for (std::string_view part : name) WriteText(part);
    return;
  }
  cli::WriteShownName(name, cli::kWholeName, Out);
}

void WriteStatus(std::string_view status, Name name) {
  if (!cli::ConsoleIsTerminal()) {
    WriteText(status);
    return;
  }
  // `Cannot <op> "<name>": <reason>.`: the name is between the first quote
  // and the last `": `.
  const std::size_t open = status.find('"');
  const std::size_t close = status.rfind("\": ");
  if (status.starts_with("Cannot ") && open != std::string_view::npos && close != std::string_view::npos &&
      open < close && IsNameOrShortened(status.substr(open + 1, close - open - 1), name)) {
    const std::string_view head = status.substr(0, open + 1);
    const std::string_view tail = status.substr(close);
    const std::size_t fixed = cli::ShownSize(Name(&head, 1)) + cli::ShownSize(Name(&tail, 1));
    cli::WriteShownText(head, Out);
    cli::WriteShownName(name, fixed < kMaxStatus ? kMaxStatus - fixed : 0, Out);
    cli::WriteShownText(tail, Out);
    return;
  }
  cli::WriteShownText(status, Out);
}

void WriteBlock(std::string_view title, Name name, const char* status) {
  WriteText(title);
  WriteName(name);
  WriteText("\n- ");
  WriteStatus(status != nullptr ? status : "", name);
  WriteText("\n");
}

}  // namespace

ExitCode WriteLoadError(const CommandLine& command, const char* status) noexcept {
  const std::string_view name = command.input != nullptr ? command.input : "";
  WriteBlock("Error loading Atlo: ", Name(&name, 1), status);
  return ExitCode::kLoadFailed;
}

ExitCode WriteLoadOutOfMemory(const CommandLine& command) noexcept {
  return WriteLoadError(command, atlo::MessageText(atlo::IDS_ERR_OUT_OF_MEMORY));
}

ExitCode WriteSaveError(const CommandLine& command, const char* status) noexcept {
  const OutputNameParts output = OutputNameOf(command);
  WriteBlock("Error saving BMP: ", output.View(), status);
  return ExitCode::kSaveFailed;
}

ExitCode WriteSaveOutOfMemory(const CommandLine& command) noexcept {
  return WriteSaveError(command, atlo::MessageText(atlo::IDS_ERR_SAVE_OUT_OF_MEMORY));
}

}  // namespace atloconv
