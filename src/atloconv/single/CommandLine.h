// The program's command line, read once at start-up into what the run
// needs: what to do, the input, and the output's name and how it is formed.
// Every part of the run takes this value instead of reading argc and argv
// again.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace atloconv::single {

struct CommandLine {
  enum class Action {
    kUsage,    // the program's name alone: the banner and the usage
    kHelp,     // "--help" as the one argument: the banner, usage and help
    kVersion,  // "--version" as the one argument: the title only
    kConvert,  // one or two names: convert the first into a BMP
    kInvalid,  // more than two arguments, or not even the program's name
  };
  enum class OutputForm {
    kNone,      // not a conversion
    kAppended,  // one name: the input name with ".BMP" appended
    kGiven,     // two names: the second, used as given
  };

  Action action = Action::kInvalid;
  // The first argument, null when there is none: the Atlo file of a
  // conversion, and the name a failure before the conversion begins is
  // reported under.
  const char* input = nullptr;
  const char* output = nullptr;  // the second name when OutputForm::kGiven, else null
  OutputForm output_form = OutputForm::kNone;
};

// Reads the command line `argc`/`argv` (argv[0] the program's name).
// Allocates nothing; the result points into `argv`, which must outlive it.
// Only as the one argument are "--help" and "--version" options: "./--help"
// or a second name makes a conversion.
CommandLine ParseCommandLine(int argc, char* const* argv) noexcept;

// The output's name as the parts it is written as, without building it: the
// second name, or the input name and ".BMP"; no parts when the command line
// converts nothing. `View` stays valid while this value lives.
struct OutputNameParts {
  std::array<std::string_view, 2> parts{};
  std::size_t count = 0;
  std::span<const std::string_view> View() const noexcept { return {parts.data(), count}; }
};
OutputNameParts OutputNameOf(const CommandLine& command) noexcept;

// The output's name, built from those parts ("" when the command line
// converts nothing). Throws std::bad_alloc.
std::string OutputName(const CommandLine& command);

}  // namespace atloconv::single
