#include <new>
#include <string>
#include <vector>

#include "batch/Run.h"
#include "cli/Console.h"
#include "cli/Interruption.h"
#include "cli/os/Arguments.h"
#include "cli/os/Startup.h"

int main(int argc, char** argv) {
  // Before anything can be opened: any fatal signal removes every pending
  // temporary file, keeps the finished BMPs, and ends the process as the
  // signal would.
  atloconv::cli::os::PrepareProcess(atloconv::cli::CleanUpInterruptedRun);
  atloconv::cli::ConsoleInit();
  int code = 1;
  try {
    std::vector<std::string> arguments = atloconv::cli::os::ProgramArguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    code = atloconv::batch::RunBatch(arguments);
  } catch (const std::bad_alloc&) {
    atloconv::cli::ConsolePrint("atloconv-batch: not enough memory to go on.\n");
    code = 3;
  }
  atloconv::cli::ConsoleFinish();
  return code;
}
