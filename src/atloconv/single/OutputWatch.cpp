#include "single/OutputWatch.h"

#include <new>
#include <string>

#include "common/Console.h"
#include "common/os/StandardOutput.h"

namespace atloconv::single {

void LeaveStandardOutputIfNamed(const CommandLine& command) noexcept {
  // Only a command line that converts names an output.
  if (command.action != CommandLine::Action::kConvert) return;
  try {
    const std::string output = OutputName(command);
    if (common::os::NameIsStandardOutput(output.c_str())) common::ConsoleLeaveStandardOutput();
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
  if (common::os::IsStandardOutput(handle)) common::ConsoleLeaveStandardOutput();
  if (next_ != nullptr) next_->Opened(handle);
}

}  // namespace atloconv::single
