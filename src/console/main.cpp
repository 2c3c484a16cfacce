#include <new>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/LastResort.h"
#include "console/Run.h"
#include "platform/Arguments.h"
#include "platform/Startup.h"

int main(int argc, char** argv) {
  atloconv::platform::PrepareProcess();  // before anything can be opened
  atloconv::ConsoleInit();
  atloconv::InstallLastResort(argc, argv);  // even the copies below need memory
  // The arguments as UTF-8 (the same bytes on POSIX; from the wide command
  // line on Windows), in a list whose strings outlive the run.
  std::vector<std::string> arguments;
  std::vector<char*> pointers;
  try {
    arguments = atloconv::platform::ProgramArguments(argc, argv);
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    pointers.assign(argv, argv + argc + 1);
  }
  atloconv::InstallLastResort(static_cast<int>(pointers.size() - 1),
                              pointers.data());  // names as the messages give them
  const int code = atloconv::RunAtloconv(static_cast<int>(pointers.size() - 1), pointers.data());
  atloconv::ConsoleFinish();
  return code;
}
