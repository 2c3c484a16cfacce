#include "batch/Convert.h"

#include <atloconv/AtloImage.h>

#include <chrono>
#include <vector>

#include "batch/BmpCheck.h"
#include "batch/DerivedName.h"
#include "batch/Header.h"
#include "batch/PngCheck.h"
#include "batch/gallery/Thumbnail.h"
#include "batch/gallery/ThumbnailFile.h"
#include "batch/os/InputFile.h"
#include "common/PendingOutputs.h"
#include "os/StagedOutput.h"

namespace atloconv::batch {

namespace {

using Clock = std::chrono::steady_clock;

// One output of an input: its name and what its name derives from, its
// format, and whether it is the result's png_output.
struct Target {
  const std::string* name;
  bool png;
  bool second;
  atlo::os::DerivedName derived{};
  bool up_to_date = false;
  std::uint64_t bytes = 0;  // found up to date
};

// An output is up to date when it is a whole one of its picture (a BMP of
// the size its header gives, a PNG of its pixel size that ends in its end
// chunk) not older than its input, as the input was read (`input_time`);
// `bytes` receives its size then.
bool UpToDate(const Target& target, const PictureSize& size, const os::FileTime& input_time, std::uint64_t& bytes) {
  if (target.png ? !PngLooksWhole(*target.name, size, bytes) : !BmpLooksWhole(*target.name, size)) return false;
  if (!target.png) bytes = size.bmp_bytes;
  std::uint64_t found = 0;
  os::FileTime output_time;
  return os::LookAtOutput(*target.name, found, output_time) && output_time >= input_time;
}

// The failure a load or save left in `image` and `parts`.
Failure FailureOf(const atlo::CAtloImage& image, atlo::FailureParts& parts, unsigned out_of_memory) {
  Failure failure;
  failure.id = image.m_nStatusId != 0 ? image.m_nStatusId : out_of_memory;
  if (parts.operation != nullptr) {
    failure.operation = parts.operation;
    failure.reason = std::move(parts.reason);
    failure.system_error = parts.system_error;
  } else if (failure.id == atlo::IDS_ERR_FILE) {
    failure.reason = image.m_strStatus;  // a failure without parts: its text as it is
  }
  return failure;
}

// The hooks of a save that also keep the output's descriptor, so that the
// BMP can take its input's time once its last byte is written.
class TimedHooks final : public atlo::FileSinkHooks {
 public:
  void EnterCreate() noexcept override { pending_.EnterCreate(); }
  void LeaveCreate() noexcept override { pending_.LeaveCreate(); }
  void ArmRemove(int folder, const char* name) noexcept override { pending_.ArmRemove(folder, name); }
  void ArmTruncate(int descriptor) noexcept override { pending_.ArmTruncate(descriptor); }
  void Disarm() noexcept override { pending_.Disarm(); }
  void Opened(std::intptr_t handle) noexcept override {
    handle_ = handle;
    opened_ = true;
    pending_.Opened(handle);
  }

  bool opened() const noexcept { return opened_; }
  std::intptr_t handle() const noexcept { return handle_; }

 private:
  common::PendingOutput pending_;
  std::intptr_t handle_ = -1;
  bool opened_ = false;
};

// The sink a save writes through: it counts the bytes written to `sink` and
// gives the output its input's time `modified` once the last one is written.
class TimedSink final : public atlo::WriteSink {
 public:
  TimedSink(atlo::WriteSink& sink, const TimedHooks& hooks, os::FileTime modified) noexcept
      : sink_(sink), hooks_(hooks), modified_(modified) {}

  void Open() override {
    written_ = 0;
    sink_.Open();
  }
  void Write(const std::uint8_t* data, std::size_t size) override {
    sink_.Write(data, size);
    written_ += size;
  }
  void Commit() override {
    // A time that cannot be set leaves the output's own, newer one: the next
    // run then takes it for up to date only if the input has not changed
    // since this run's write.
    if (hooks_.opened()) (void)os::SetModified(hooks_.handle(), modified_);
    sink_.Commit();
  }
  void Abandon() noexcept override { sink_.Abandon(); }

  // The bytes written since the last Open.
  std::uint64_t written() const noexcept { return written_; }

 private:
  atlo::WriteSink& sink_;
  const TimedHooks& hooks_;
  os::FileTime modified_;
  std::uint64_t written_ = 0;
};

class Conversion {
 public:
  Conversion(const ConvertContext& context, Item& item) : context_(context), item_(item) {
    result_.input = item_.input;
    result_.output = item_.output;
    result_.png_output = item_.png_output;
    result_.archive = item_.archive;
  }

  void Run() {
    if (item_.failed != nullptr) {
      Failure failure = MessageOnly(atlo::IDS_ERR_FILE);
      failure.operation = item_.failed;
      failure.reason = atlo::os::SystemErrorText(item_.error);
      failure.system_error = item_.error;
      Finish(Outcome::kLoadFailed, item_.input, std::move(failure));
      return;
    }
    if (item_.output.empty()) {
      // A refused member or a damaged pack, with its whole message (none: no
      // memory even for it); an archive inside a pack, left alone.
      Failure failure = MessageOnly(item_.status.empty() ? atlo::IDS_ERR_OUT_OF_MEMORY : atlo::IDS_ERR_FILE);
      failure.reason = item_.status;
      Finish(item_.skipped ? Outcome::kSkipped : Outcome::kLoadFailed, item_.input, std::move(failure));
      return;
    }
    const Options& options = context_.options;
    targets_.push_back({&item_.output, options.format == OutputFormat::kPng, false});
    if (options.format == OutputFormat::kBoth) targets_.push_back({&item_.png_output, true, true});
    for (Target& target : targets_) {
      target.derived = DerivedPartOf(options, item_.input, *target.name, item_.archive);
      context_.leftovers.Visit(*target.name, target.derived);
    }
    if (item_.member) {
      // A pack's member is as old as its pack: the pack's time is the one a
      // change of the member moves.
      os::FileTime modified;
      (void)os::ModifiedOf(item_.archive, modified);
      Convert(*item_.member, modified);
      return;
    }
    Failure failure;
    auto input = os::InputFile::Open(item_.input, item_.identity, item_.follow, failure);
    if (!input) {
      Finish(Outcome::kLoadFailed, item_.input, std::move(failure));
      return;
    }
    Convert(*input, input->modified());
  }

 private:
  std::uint64_t& BytesOf(const Target& target) { return target.second ? result_.png_bytes : result_.bytes; }

  // The conversion of the open `input`, modified at `modified`.
  void Convert(atlo::ReadSource& input, const os::FileTime& modified) {
    const PictureSize size = ProbePicture(input);
    if (size.known) SetPictureSize(size.width, size.height, size.font_height);
    all_up_to_date_ = true;
    for (Target& target : targets_) {
      target.up_to_date = !context_.options.force && size.known && UpToDate(target, size, modified, target.bytes);
      if (target.up_to_date) BytesOf(target) = target.bytes;
      all_up_to_date_ = all_up_to_date_ && target.up_to_date;
    }
    if (context_.options.gallery) thumbnail_ = gallery::ThumbnailName(item_.input, item_.output);
    // With --gallery the thumbnail is up to date by the rule of the outputs'
    // times (a pack's member as old as its pack).
    thumbnail_current_ = thumbnail_.empty() ||
                         (!context_.options.force && size.known &&
                          gallery::ThumbnailUpToDate(thumbnail_, item_.archive.empty() ? item_.input : item_.archive));
    if (all_up_to_date_ && thumbnail_current_) {
      Finish(Outcome::kSkipped, item_.input, MessageOnly(atlo::IDS_OK));
      return;
    }
    if (size.memory > context_.memory_limit) {
      Finish(Outcome::kLoadFailed, item_.input, MessageOnly(atlo::IDS_ERR_CELL_LIMIT));
      return;
    }
    BudgetShare share(context_.budget, size.memory);
    if (Load(input)) SaveAll(modified, share);
  }

  bool Load(atlo::ReadSource& input) {
    atlo::FailureParts parts;
    atlo::CallOptions options;
    options.failure = &parts;
    const bool loaded = atlo::Load(image_, input, options);
    item_.member.reset();  // a member's bytes go back to the pack's walk, which waits for them
    if (!loaded) {
      Finish(Outcome::kLoadFailed, item_.input, FailureOf(image_, parts, atlo::IDS_ERR_OUT_OF_MEMORY));
      return false;
    }
    if (image_.m_nWidth == 0) {  // a palette or a font alone: nothing to save, as atloconv says
      result_.bytes = result_.png_bytes = 0;
      const bool png = context_.options.format == OutputFormat::kPng;
      Finish(Outcome::kSkipped, item_.input, MessageOnly(png ? atlo::IDS_ERR_PNG_NO_IMAGE : atlo::IDS_ERR_NO_IMAGE));
      return false;
    }
    SetPictureSize(image_.m_nWidth, image_.m_nHeight, image_.m_nFontHeight);
    // Skipped still when only the thumbnail of up to date outputs is made.
    result_.outcome = all_up_to_date_ ? Outcome::kSkipped : Outcome::kConverted;
    return true;
  }

  void SetPictureSize(std::int32_t width, std::int32_t height, std::int32_t font_height) {
    result_.width = width;
    result_.height = height;
    result_.font_height = font_height;
  }

  // With --gallery, the thumbnail of the loaded image, staged into
  // `finished`; a failure makes the result save-failed with its reason.
  void SaveThumbnail(FinishedOutput& finished) {
    // The thumbnails' folder is made as the folders under -o are.
    atlo::os::DerivedName derived = DerivedPartOf(context_.options, item_.input, thumbnail_, item_.archive);
    derived.make_folders = true;
    context_.leftovers.Visit(thumbnail_, derived);
    std::string status;
    unsigned id = atlo::IDS_OK;
    if (!gallery::SaveThumbnail(image_, thumbnail_, derived, finished.parts, status, id)) {
      Failure failure = MessageOnly(id);
      failure.reason = std::move(status);
      SetOutcome(result_, Outcome::kSaveFailed, thumbnail_, std::move(failure));
      result_.thumbnail_failed = true;
    }
  }

  // Saves `target`, the output taking the input's time `modified`; a staged
  // output joins `finished`. False, with the failure in the result, when it
  // fails.
  bool Save(const Target& target, const os::FileTime& modified, FinishedOutput& finished) {
    // FileSink in the batch's mode: the derived name's rules, and a new
    // file's sync and rename left to the committer.
    StagedPart part;
    auto hooks = std::make_unique<TimedHooks>();
    const TimedHooks& timed_hooks = *hooks;
    part.hooks = std::move(hooks);  // before the mode, which goes first
    part.mode = std::make_unique<atlo::os::OutputMode>(part.hooks.get(), target.derived, true);
    atlo::FileSink file(*target.name, part.mode.get());
    TimedSink timed(file, timed_hooks, modified);
    atlo::FailureParts parts;
    atlo::CallOptions options;
    options.failure = &parts;
    const bool saved = target.png ? atlo::SavePng(image_, timed, options, context_.options.png_level)
                                  : atlo::SaveBmp(image_, timed, options);
    if (!saved) {
      const unsigned out_of_memory = target.png ? atlo::IDS_ERR_PNG_OUT_OF_MEMORY : atlo::IDS_ERR_SAVE_OUT_OF_MEMORY;
      result_.png_failed = target.second;
      SetOutcome(result_, Outcome::kSaveFailed, *target.name, FailureOf(image_, parts, out_of_memory));
      return false;
    }
    BytesOf(target) = timed.written();
    result_.written += timed.written();
    part.staged = part.mode->staged();
    if (part.staged == nullptr) return true;  // committed as atloconv commits
    part.name = *target.name;
    part.png = target.second;
    finished.parts.push_back(std::move(part));
    return true;
  }

  void SaveAll(const os::FileTime& modified, BudgetShare& share) {
    FinishedOutput finished;
    bool saved = true;
    for (const Target& target : targets_) {
      if (target.up_to_date) continue;
      saved = Save(target, modified, finished);
      if (!saved) break;  // the image is empty after a failed write: what is left is not tried
    }
    if (saved && !thumbnail_current_) SaveThumbnail(finished);
    if (result_.outcome != Outcome::kSaveFailed) {
      SetOutcome(result_, result_.outcome, item_.output, MessageOnly(atlo::IDS_OK));
    }
    if (finished.parts.empty()) {  // nothing waits for a sync: all committed, or the only save failed
      Done();
      return;
    }
    image_.Reset();  // the cells are no longer needed while the outputs wait
    share.Release();
    // An output staged before a failure is still made durable and put in
    // place.
    finished.result = std::move(result_);
    finished.start = start_;
    if (context_.committer != nullptr) {
      context_.committer->Add(std::move(finished));
      return;
    }
    std::vector<FinishedOutput> one;
    one.push_back(std::move(finished));
    CommitOutputs(SyncMethod::kEach, one, context_.done);
  }

  void Finish(Outcome outcome, const std::string& name, Failure&& failure) {
    SetOutcome(result_, outcome, name, std::move(failure));
    Done();
  }

  void Done() {
    item_.member.reset();
    result_.microseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count());
    context_.done(std::move(result_));
  }

  const ConvertContext& context_;
  Item& item_;
  Clock::time_point start_ = Clock::now();
  Result result_;
  std::vector<Target> targets_;
  bool all_up_to_date_ = true;
  std::string thumbnail_;  // with --gallery
  bool thumbnail_current_ = true;
  atlo::CAtloImage image_;
};

}  // namespace

void ConvertItem(const ConvertContext& context, Item& item) {
  Conversion(context, item).Run();
  item.member.reset();
}

Result FailedItem(const Item& item) noexcept {
  Result result;
  result.outcome = Outcome::kLoadFailed;
  result.status_id = atlo::IDS_ERR_OUT_OF_MEMORY;
  try {
    result.input = item.input;
    result.output = item.output;
    result.status = atlo::MessageText(atlo::IDS_ERR_OUT_OF_MEMORY);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the result goes with what it could keep
  }
  return result;
}

}  // namespace atloconv::batch
