#include <new>
#include <string>
#include <vector>

#include "batch/Run.h"
#include "common/Console.h"
#include "common/Interruption.h"
#include "common/os/Arguments.h"
#include "common/os/Startup.h"

int main(int argc, char** argv) {
  // Before anything can be opened: any fatal signal removes every pending
  // temporary file, keeps the finished BMPs, and ends the process as the
  // signal would.
  atloconv::common::os::PrepareProcess(atloconv::common::CleanUpInterruptedRun);
  atloconv::common::ConsoleInit();
  int code = 1;
  try {
    std::vector<std::string> arguments = atloconv::common::os::ProgramArguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    code = atloconv::batch::RunBatch(arguments);
  } catch (const std::bad_alloc&) {
    atloconv::common::ConsolePrint("atloconv-batch: not enough memory to go on.\n");
    code = 3;
  }
  atloconv::common::ConsoleFinish();
  return code;
}
