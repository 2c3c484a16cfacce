#include "console/Run.h"
#include "platform/Console.h"
#include "platform/Startup.h"

int main(int argc, char** argv) {
  platform::PrepareProcess();  // before anything can be opened
  platform::ConsoleInit();
  return RunAtloconv(argc, argv);
}
