#include <new>
#include <string>
#include <vector>

#include "common/Console.h"
#include "common/Interruption.h"
#include "common/os/Arguments.h"
#include "common/os/Startup.h"
#include "single/CommandLine.h"
#include "single/LastResort.h"
#include "single/Run.h"

int main(int argc, char** argv) {
  atloconv::common::os::PrepareProcess(atloconv::common::CleanUpInterruptedRun);  // before anything can be opened
  atloconv::common::ConsoleInit();
  // The command line as the system passed it, for the last resort while the
  // copies below are made (they need memory).
  const atloconv::single::CommandLine given = atloconv::single::ParseCommandLine(argc, argv);
  atloconv::single::InstallLastResort(given);
  // The arguments as UTF-8 (the same bytes on POSIX; from the wide command
  // line on Windows), in a list whose strings outlive the run.
  std::vector<std::string> arguments;
  std::vector<char*> pointers;
  try {
    arguments = atloconv::common::os::ProgramArguments(argc, argv);
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    pointers.assign(argv, argv + argc + 1);
  }
  // Names as the messages give them.
  const atloconv::single::CommandLine command =
      atloconv::single::ParseCommandLine(static_cast<int>(pointers.size() - 1), pointers.data());
  atloconv::single::InstallLastResort(command);
  const atloconv::single::ExitCode code = atloconv::single::RunAtloconv(command);
  atloconv::common::ConsoleFinish();
  return static_cast<int>(code);
}
