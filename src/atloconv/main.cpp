#include <new>
#include <string>
#include <vector>

#include "atloconv/CommandLine.h"
#include "atloconv/LastResort.h"
#include "atloconv/Run.h"
#include "cli/Console.h"
#include "cli/Interruption.h"
#include "cli/os/Arguments.h"
#include "cli/os/Startup.h"

int main(int argc, char** argv) {
  atloconv::cli::os::PrepareProcess(atloconv::cli::CleanUpInterruptedRun);  // before anything can be opened
  atloconv::cli::ConsoleInit();
  // The command line as the system passed it, for the last resort while the
  // copies below are made (they need memory).
  const atloconv::CommandLine given = atloconv::ParseCommandLine(argc, argv);
  atloconv::InstallLastResort(given);
  // The arguments as UTF-8 (the same bytes on POSIX; from the wide command
  // line on Windows), in a list whose strings outlive the run.
  std::vector<std::string> arguments;
  std::vector<char*> pointers;
  try {
    arguments = atloconv::cli::os::ProgramArguments(argc, argv);
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    pointers.assign(argv, argv + argc + 1);
  }
  // Names as the messages give them.
  const atloconv::CommandLine command =
      atloconv::ParseCommandLine(static_cast<int>(pointers.size() - 1), pointers.data());
  atloconv::InstallLastResort(command);
  const atloconv::ExitCode code = atloconv::RunAtloconv(command);
  atloconv::cli::ConsoleFinish();
  return static_cast<int>(code);
}
