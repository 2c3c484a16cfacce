// The batch's file sink: FileSink's output (os::CreateOutputFile, with every
// rule of the replace), whose Commit may stop before the sync and rename so
// that the Committer makes many BMPs durable together.
#pragma once

#include <atloconv/AtloImage.h>

#include <memory>
#include <string>

#include "os/StagedOutput.h"

namespace atloconv::batch {

class StagingSink final : public atlo::WriteSink {
 public:
  // `name` is a derived name (see os::DerivedName). With `stage`, a new
  // file renamed into place is staged (see os::CreateStagedOutputFile);
  // other outputs commit as FileSink's do.
  StagingSink(std::string name, const atlo::os::DerivedName& derived, atlo::FileSinkHooks* hooks, bool stage) noexcept
      : name_(std::move(name)), derived_(derived), hooks_(hooks), stage_(stage) {}
  ~StagingSink() override { StagingSink::Abandon(); }

  void Open() override;
  void Write(const std::uint8_t* data, std::size_t size) override;
  void Commit() override;
  void Abandon() noexcept override;

  // After a Commit that was staged: the output, whose StagedOutput is
  // `staged`; null (and nothing staged) when the Commit did it all.
  std::unique_ptr<atlo::WriteSink> TakeStaged(atlo::os::StagedOutput*& staged) noexcept;

  // The bytes written since the last Open.
  std::uint64_t written() const noexcept { return written_; }

 private:
  std::string name_;
  atlo::os::DerivedName derived_;
  atlo::FileSinkHooks* hooks_;
  bool stage_;
  std::unique_ptr<atlo::WriteSink> file_;
  atlo::os::StagedOutput* staged_ = nullptr;
  std::uint64_t written_ = 0;
};

}  // namespace atloconv::batch
