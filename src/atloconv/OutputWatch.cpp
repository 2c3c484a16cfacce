#include "atloconv/OutputWatch.h"

#include <cstring>
#include <new>
#include <string>

#include "atloconv/Conversion.h"
#include "cli/Console.h"
#include "cli/os/StandardOutput.h"

namespace atloconv {

void LeaveStandardOutputIfNamed(int argc, char** argv) noexcept {
  // Only a command line that converts names an output.
  const bool converts =
      argc == 3 || (argc == 2 && std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "--version") != 0);
  if (!converts) return;
  try {
    const std::string output = OutputName(argc, argv);
    if (cli::os::NameIsStandardOutput(output.c_str())) cli::ConsoleLeaveStandardOutput();
  } catch (const std::bad_alloc&) {
    // No memory for the name: the check after the output is open remains.
  }
}

void OutputWatch::EnterCreate() noexcept {
  if (next_ != nullptr) next_->EnterCreate();
}

void OutputWatch::LeaveCreate() noexcept {
  if (next_ != nullptr) next_->LeaveCreate();
}

void OutputWatch::ArmRemove(int folder, const char* name) noexcept {
  if (next_ != nullptr) next_->ArmRemove(folder, name);
}

void OutputWatch::ArmTruncate(int descriptor) noexcept {
  if (next_ != nullptr) next_->ArmTruncate(descriptor);
}

void OutputWatch::Disarm() noexcept {
  if (next_ != nullptr) next_->Disarm();
}

void OutputWatch::Opened(std::intptr_t handle) noexcept {
  // Before the first byte of the picture, so that none of the text after it
  // (the save's progress) reaches the picture.
  if (cli::os::IsStandardOutput(handle)) cli::ConsoleLeaveStandardOutput();
  if (next_ != nullptr) next_->Opened(handle);
}

}  // namespace atloconv
