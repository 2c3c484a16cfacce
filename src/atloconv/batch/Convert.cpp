#include "batch/Convert.h"

#include <atloconv/AtloImage.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "batch/BmpCheck.h"
#include "batch/DerivedName.h"
#include "batch/Header.h"
#include "batch/PngCheck.h"
#include "batch/gallery/Thumbnail.h"
#include "batch/gallery/ThumbnailFile.h"
#include "common/PendingOutputs.h"
#include "os/StagedOutput.h"

namespace atloconv::batch {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path ToPath(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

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
// chunk) not older than its input; `bytes` receives its size then. A pack's
// member is as old as its pack: the pack's time is the one a change of the
// member moves.
bool UpToDate(const Target& target, const Item& item, const PictureSize& size, std::uint64_t& bytes) {
  if (target.png ? !PngLooksWhole(*target.name, size, bytes) : !BmpLooksWhole(*target.name, size)) return false;
  if (!target.png) bytes = size.bmp_bytes;
  std::error_code error;
  const auto output_time = fs::last_write_time(ToPath(*target.name), error);
  if (error) return false;
  const auto input_time = fs::last_write_time(ToPath(item.archive.empty() ? item.input : item.archive), error);
  return !error && output_time >= input_time;
}

// Loads the file or the lent member of `item`, then gives the member back.
bool LoadItem(atlo::CAtloImage& image, Item& item) {
  if (!item.member) return image.Load(item.input.c_str(), nullptr);
  const bool loaded = atlo::Load(image, *item.member, atlo::CallOptions{});
  item.member.reset();
  return loaded;
}

// A sink that counts the bytes written through it to another.
class CountingSink final : public atlo::WriteSink {
 public:
  explicit CountingSink(atlo::WriteSink& sink) noexcept : sink_(sink) {}
  void Open() override {
    written_ = 0;
    sink_.Open();
  }
  void Write(const std::uint8_t* data, std::size_t size) override {
    sink_.Write(data, size);
    written_ += size;
  }
  void Commit() override { sink_.Commit(); }
  void Abandon() noexcept override { sink_.Abandon(); }
  // The bytes written since the last Open.
  std::uint64_t written() const noexcept { return written_; }

 private:
  atlo::WriteSink& sink_;
  std::uint64_t written_ = 0;
};

std::string StatusOf(const atlo::CAtloImage& image, unsigned out_of_memory) {
  return image.m_strStatus.empty() ? atlo::MessageText(out_of_memory) : image.m_strStatus;
}

// The result's size field of `target`.
std::uint64_t& BytesOf(Result& result, const Target& target) { return target.second ? result.png_bytes : result.bytes; }

// Looks at each target's name (sweeping its folder once) and whether it is
// up to date; true when all are.
bool LookAtTargets(const ConvertContext& context, const Item& item, const PictureSize& size,
                   std::vector<Target>& targets, Result& result) {
  bool all_up_to_date = true;
  for (Target& target : targets) {
    target.derived = DerivedPartOf(context.options, item.input, *target.name, item.archive);
    context.leftovers.Visit(*target.name, target.derived);
    target.up_to_date = !context.options.force && size.known && UpToDate(target, item, size, target.bytes);
    if (target.up_to_date) BytesOf(result, target) = target.bytes;
    all_up_to_date = all_up_to_date && target.up_to_date;
  }
  return all_up_to_date;
}

// Saves each target that is not up to date through FileSink in the batch's
// mode (the derived name's rules, and a new file's sync and rename left to
// the committer), the staged ones into `finished`. A failed save ends the
// saves (the image is empty after it) with the result's outcome and status
// set.
void SaveTargets(const Options& options, atlo::CAtloImage& image, const std::vector<Target>& targets, Result& result,
                 FinishedOutput& finished) {
  for (const Target& target : targets) {
    if (target.up_to_date) continue;
    StagedPart part;
    part.hooks = std::make_unique<common::PendingOutput>();
    part.mode = std::make_unique<atlo::os::OutputMode>(part.hooks.get(), target.derived, true);
    atlo::FileSink file(*target.name, part.mode.get());
    CountingSink sink(file);
    const bool saved =
        target.png ? atlo::SavePng(image, sink, atlo::CallOptions{}, options.png_level) : image.SaveBmp(sink, nullptr);
    if (!saved) {
      const unsigned out_of_memory = target.png ? atlo::IDS_ERR_PNG_OUT_OF_MEMORY : atlo::IDS_ERR_SAVE_OUT_OF_MEMORY;
      result.png_failed = target.second;
      result.outcome = Outcome::kSaveFailed;
      result.status = StatusOf(image, out_of_memory);
      result.status_id = image.m_nStatusId;
      return;
    }
    BytesOf(result, target) = sink.written();
    result.written += sink.written();
    part.staged = part.mode->staged();
    if (part.staged == nullptr) continue;  // committed as atloconv commits
    part.name = *target.name;
    part.png = target.second;
    finished.parts.push_back(std::move(part));
  }
}

// With --gallery: the thumbnail is up to date by the rule of the outputs'
// times (a pack's member as old as its pack).
bool ThumbnailCurrent(const Options& options, const Item& item, const PictureSize& size, const std::string& thumbnail) {
  return !options.force && size.known &&
         gallery::ThumbnailUpToDate(thumbnail, item.archive.empty() ? item.input : item.archive);
}

void SetPictureSize(Result& result, std::int32_t width, std::int32_t height, std::int32_t font_height) {
  result.width = width;
  result.height = height;
  result.font_height = font_height;
}

// With --gallery, the thumbnail `thumbnail` of the loaded `image`, staged
// into `finished`; a failure makes the result save-failed with its reason.
void SaveThumbnailOf(const ConvertContext& context, const Item& item, const std::string& thumbnail,
                     const atlo::CAtloImage& image, Result& result, FinishedOutput& finished) {
  // The thumbnails' folder is made as the folders under -o are.
  atlo::os::DerivedName derived = DerivedPartOf(context.options, item.input, thumbnail, item.archive);
  derived.make_folders = true;
  context.leftovers.Visit(thumbnail, derived);
  std::string status;
  unsigned id = atlo::IDS_OK;
  if (!gallery::SaveThumbnail(image, thumbnail, derived, finished.parts, status, id)) {
    result.outcome = Outcome::kSaveFailed;
    result.status = std::move(status);
    result.status_id = id;
  }
}

// Hands the staged outputs of `finished` (an output staged before a failed
// one too, which is still made durable and put in place) to the committer,
// or commits them here with --sync each.
void HandOver(const ConvertContext& context, FinishedOutput&& finished) {
  if (context.committer != nullptr) {
    context.committer->Add(std::move(finished));
    return;
  }
  std::vector<FinishedOutput> one;
  one.push_back(std::move(finished));
  CommitOutputs(SyncMethod::kEach, one, context.done);
}

}  // namespace

void ConvertItem(const ConvertContext& context, Item&& item) {
  const auto start = Clock::now();
  const Options& options = context.options;
  Result result;
  const auto finish = [&](Outcome outcome, std::string status, unsigned id) {
    item.member.reset();
    result.input = std::move(item.input);
    result.archive = std::move(item.archive);
    result.output = std::move(item.output);
    result.png_output = std::move(item.png_output);
    result.outcome = outcome;
    result.status_id = id;
    result.status = std::move(status);
    result.microseconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    context.done(std::move(result));
  };
  if (item.output.empty()) {
    // A folder that could not be read, a refused member or a damaged pack: a
    // file's failure, or no memory for even its text; an archive inside a
    // pack, left alone.
    const unsigned id = item.status.empty() ? atlo::IDS_ERR_OUT_OF_MEMORY : atlo::IDS_ERR_FILE;
    finish(item.skipped ? Outcome::kSkipped : Outcome::kLoadFailed, item.status, id);
    return;
  }
  std::vector<Target> targets{{&item.output, options.format == OutputFormat::kPng, false}};
  if (options.format == OutputFormat::kBoth) targets.push_back({&item.png_output, true, true});

  const PictureSize size = item.member ? ProbePicture(*item.member) : ProbePicture(item.input);
  if (size.known) SetPictureSize(result, size.width, size.height, size.font_height);
  const bool all_up_to_date = LookAtTargets(context, item, size, targets, result);
  std::string thumbnail;  // with --gallery
  if (options.gallery) thumbnail = gallery::ThumbnailName(item.input, item.output);
  const bool thumbnail_current = thumbnail.empty() || ThumbnailCurrent(options, item, size, thumbnail);
  if (all_up_to_date && thumbnail_current) {
    finish(Outcome::kSkipped, atlo::MessageText(atlo::IDS_OK), atlo::IDS_OK);
    return;
  }

  BudgetShare share(context.budget, size.memory);
  atlo::CAtloImage image;
  if (!LoadItem(image, item)) {
    finish(Outcome::kLoadFailed, StatusOf(image, atlo::IDS_ERR_OUT_OF_MEMORY), image.m_nStatusId);
    return;
  }
  if (image.m_nWidth == 0) {  // a palette or a font alone: nothing to save, as atloconv says
    result.bytes = result.png_bytes = 0;
    const unsigned id = options.format == OutputFormat::kPng ? atlo::IDS_ERR_PNG_NO_IMAGE : atlo::IDS_ERR_NO_IMAGE;
    finish(Outcome::kSkipped, atlo::MessageText(id), id);
    return;
  }
  SetPictureSize(result, image.m_nWidth, image.m_nHeight, image.m_nFontHeight);
  // Skipped still when only the thumbnail of up to date outputs is made.
  result.outcome = all_up_to_date ? Outcome::kSkipped : Outcome::kConverted;
  FinishedOutput finished;
  SaveTargets(options, image, targets, result, finished);
  if (!thumbnail_current && result.outcome != Outcome::kSaveFailed) {
    SaveThumbnailOf(context, item, thumbnail, image, result, finished);
  }
  if (finished.parts.empty()) {
    const bool failed = result.outcome == Outcome::kSaveFailed;
    finish(result.outcome, failed ? result.status : atlo::MessageText(atlo::IDS_OK),
           failed ? result.status_id : atlo::IDS_OK);
    return;
  }
  image.Reset();  // the cells are no longer needed while the outputs wait
  share.Release();
  result.input = std::move(item.input);
  result.archive = std::move(item.archive);
  result.output = std::move(item.output);
  result.png_output = std::move(item.png_output);
  if (result.outcome != Outcome::kSaveFailed) {
    result.status = atlo::MessageText(atlo::IDS_OK);
    result.status_id = atlo::IDS_OK;
  }
  finished.result = std::move(result);
  finished.start = start;
  HandOver(context, std::move(finished));
}

}  // namespace atloconv::batch
