// Keeps the console's text out of a BMP written to standard output
// (`atloconv art.at /dev/stdout | display`): the stream there must be
// exactly the picture.
#pragma once

#include <atloconv/AtloImage.h>

#include "single/CommandLine.h"

namespace atloconv::single {

// Before the first byte of text: when the output name of `command` leads to
// the file standard output is, the console leaves standard output at once
// (ConsoleLeaveStandardOutput), so that not even the text of the load, which
// can pass what the console holds back, goes there.
void LeaveStandardOutputIfNamed(const CommandLine& command) noexcept;

// The hooks of the run's output: once it is open, they compare it with
// standard output and move the console's text away when they are the same
// file, whatever name led there. Every call is passed on to `next` (when not
// null), so that these hooks can stand in front of others.
class OutputWatch final : public atlo::FileSinkHooks {
 public:
  explicit OutputWatch(atlo::FileSinkHooks* next = nullptr) noexcept : next_(next) {}

  void EnterCreate() noexcept override;
  void LeaveCreate() noexcept override;
  void ArmRemove(int folder, const char* name) noexcept override;
  void ArmTruncate(int descriptor) noexcept override;
  void Disarm() noexcept override;
  void Opened(std::intptr_t handle) noexcept override;

 private:
  atlo::FileSinkHooks* next_;
};

}  // namespace atloconv::single
