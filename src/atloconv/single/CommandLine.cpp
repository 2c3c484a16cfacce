/*
 * Sorts the command line by argument count first and option text second, then derives the output's
 * name from the result. ParseCommandLine keeps only pointers into `argv`, OutputNameOf turns them
 * into views, and OutputName alone joins those into a string of its own.
 */
#include "single/CommandLine.h"

#include <cstring>

#include "common/BmpName.h"

namespace atloconv::single {

CommandLine ParseCommandLine(int argc, char* const* argv) noexcept {
  CommandLine command;
  if (argc >= 2) command.input = argv[1];
  // An `argc` of 0 or above 3 matches no branch and keeps the default kInvalid.
  if (argc == 1) {
    command.action = CommandLine::Action::kUsage;
  } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    command.action = CommandLine::Action::kVersion;
  } else if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    command.action = CommandLine::Action::kHelp;
  } else if (argc == 2) {
    command.action = CommandLine::Action::kConvert;
    command.output_form = CommandLine::OutputForm::kAppended;
  } else if (argc == 3) {
    command.action = CommandLine::Action::kConvert;
    command.output = argv[2];
    command.output_form = CommandLine::OutputForm::kGiven;
  }
  return command;
}

OutputNameParts OutputNameOf(const CommandLine& command) noexcept {
  switch (command.output_form) {
    case CommandLine::OutputForm::kGiven:
      // Only this form has a non-null `output`; a string_view must not be built from null.
      return {{command.output, {}}, 1};
    case CommandLine::OutputForm::kAppended:
      // Appended to the whole name, always upper case.
      return {{command.input, common::kBmpSuffix}, 2};
    case CommandLine::OutputForm::kNone:
      break;
  }
  return {};
}

std::string OutputName(const CommandLine& command) {
  const OutputNameParts parts = OutputNameOf(command);
  std::string name;
  // The single argument "x.atlo" gives "x.atlo" and ".BMP", joined as "x.atlo.BMP".
  for (std::string_view part : parts.View()) name += part;
  return name;
}

}  // namespace atloconv::single
