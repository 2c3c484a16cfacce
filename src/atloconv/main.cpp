#include <new>
#include <string>
#include <vector>

#include "atloconv/LastResort.h"
#include "atloconv/Run.h"
#include "cli/Console.h"
#include "cli/Interruption.h"
#include "cli/os/Arguments.h"
#include "cli/os/Startup.h"

int main(int argc, char** argv) {
  atloconv::cli::os::PrepareProcess(atloconv::cli::CleanUpInterruptedRun);  // before anything can be opened
  atloconv::cli::ConsoleInit();
  atloconv::InstallLastResort(argc, argv);  // even the copies below need memory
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
  atloconv::InstallLastResort(static_cast<int>(pointers.size() - 1),
                              pointers.data());  // names as the messages give them
  const int code = atloconv::RunAtloconv(static_cast<int>(pointers.size() - 1), pointers.data());
  atloconv::cli::ConsoleFinish();
  return code;
}
