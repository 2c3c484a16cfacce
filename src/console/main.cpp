#include "../platform/Console.h"
#include "Run.h"

int main(int argc, char** argv) {
  platform::ConsoleInit();
  return RunAtloconv(argc, argv);
}
