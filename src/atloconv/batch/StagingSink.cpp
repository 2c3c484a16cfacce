/*
 * Passes one output through Open, Write and Commit to an inner file sink; after a staged Commit
 * that sink stays held until TakeStaged hands it over, and a new Open first abandons whatever is
 * still held.
 */
#include "batch/StagingSink.h"

#include "os/StagedOutput.h"

namespace atloconv::batch {

void StagingSink::Open() {
  Abandon();
  written_ = 0;
  if (stage_) {
    file_ = atlo::os::CreateStagedOutputFile(name_, derived_, hooks_, staged_);
  } else {
    file_ = atlo::os::CreateDerivedOutputFile(name_, derived_, hooks_);
  }
}

void StagingSink::Write(const std::uint8_t* data, std::size_t size) {
  if (!file_) atlo::os::ThrowSystemFileError("write", name_, atlo::os::kNotOpen);
  file_->Write(data, size);
  written_ += size;
}

void StagingSink::Commit() {
  if (!file_) atlo::os::ThrowSystemFileError("write", name_, atlo::os::kNotOpen);
  file_->Commit();
  // With nothing staged the output is finished, so dropping it makes a later Write throw and a
  // later Abandon do nothing.
  if (staged_ == nullptr) file_.reset();
}

void StagingSink::Abandon() noexcept {
  staged_ = nullptr;
  if (!file_) return;
  file_->Abandon();
  file_.reset();
}

std::unique_ptr<atlo::WriteSink> StagingSink::TakeStaged(atlo::os::StagedOutput*& staged) noexcept {
  staged = staged_;
  staged_ = nullptr;
  if (staged == nullptr) return nullptr;
  return std::move(file_);
}

}  // namespace atloconv::batch
