// A stand-in for the program that reaches std::terminate on purpose, which
// the program itself never does: it sets up its process as the program's
// main does, installs the last resort for a command line, enters a stage
// and ends there as asked.
//
//   atlo_last_resort_probe <how> <stage> <name>... : the program's arguments
//   are the names (the stage stands in for the program's name)
//   how:   bad-alloc    a std::bad_alloc escapes a function marked noexcept
//          logic-error  a std::logic_error does
//          terminate    std::terminate is called with no exception
//   stage: starting, loading or saving
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "common/Console.h"
#include "common/Interruption.h"
#include "common/os/Startup.h"
#include "single/CommandLine.h"
#include "single/LastResort.h"

namespace {

using namespace atloconv;
using namespace atloconv::single;

// Out of line, so that the compiler sees no throw inside the noexcept
// function below.
[[gnu::noinline]] void Throw(const char* how) {
  if (std::strcmp(how, "bad-alloc") == 0) throw std::bad_alloc();
  if (std::strcmp(how, "logic-error") == 0) throw std::logic_error("a fault of the program");
  std::terminate();
}

// The fault the probe stands for: an exception escaping where none may.
// NOLINTNEXTLINE(bugprone-exception-escape): escaping is its purpose.
void EscapeFromNoexcept(const char* how) noexcept { Throw(how); }

RunStage StageNamed(const char* name) {
  if (std::strcmp(name, "loading") == 0) return RunStage::kLoading;
  if (std::strcmp(name, "saving") == 0) return RunStage::kSaving;
  return RunStage::kStarting;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): what escapes ends in the last resort, as it should.
int main(int argc, char** argv) {
  if (argc < 3) return 125;
  common::os::PrepareProcess(common::CleanUpInterruptedRun);
  common::ConsoleInit();
  const CommandLine command = ParseCommandLine(argc - 2, argv + 2);
  InstallLastResort(command);
  EnterStage(StageNamed(argv[2]));
  EscapeFromNoexcept(argv[1]);
  return 124;  // not reached: the last resort ends the process
}
