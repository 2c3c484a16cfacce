#include "console/Run.h"
#include "platform/Console.h"
#include "platform/Startup.h"

int main(int argc, char** argv) {
  platform::PrepareProcess();  // before anything can be opened
  platform::ConsoleInit();
  const int code = RunAtloconv(argc, argv);
  platform::ConsoleFinish();
  return code;
}
