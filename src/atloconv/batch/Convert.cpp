#include "batch/Convert.h"

#include <atloconv/AtloImage.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "batch/BmpCheck.h"
#include "batch/DerivedName.h"
#include "batch/Header.h"
#include "batch/StagingSink.h"

namespace atloconv::batch {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path ToPath(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

// A pack's member is as old as its pack: the pack's time is the one a
// change of the member moves.
bool UpToDate(const Item& item, const PictureSize& size) {
  if (!BmpLooksWhole(item.output, size)) return false;
  std::error_code error;
  const fs::path output = ToPath(item.output);
  const auto bmp_time = fs::last_write_time(output, error);
  if (error) return false;
  const auto input_time = fs::last_write_time(ToPath(item.archive.empty() ? item.input : item.archive), error);
  return !error && bmp_time >= input_time;
}

// Loads the file or the lent member of `item`, then gives the member back.
bool LoadItem(atlo::CAtloImage& image, Item& item) {
  if (!item.member) return image.Load(item.input.c_str(), nullptr);
  const bool loaded = atlo::Load(image, *item.member, atlo::CallOptions{});
  item.member.reset();
  return loaded;
}

std::string StatusOf(const atlo::CAtloImage& image, unsigned out_of_memory) {
  return image.m_strStatus.empty() ? atlo::MessageText(out_of_memory) : image.m_strStatus;
}

}  // namespace

void ConvertItem(const ConvertContext& context, Item&& item) {
  const auto start = Clock::now();
  Result result;
  const auto finish = [&](Outcome outcome, std::string status, unsigned id) {
    item.member.reset();
    result.input = std::move(item.input);
    result.archive = std::move(item.archive);
    result.output = std::move(item.output);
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
  const atlo::os::DerivedName derived = DerivedPartOf(context.options, item.input, item.output, item.archive);
  context.leftovers.Visit(item.output, derived);
  const PictureSize size = item.member ? ProbePicture(*item.member) : ProbePicture(item.input);
  if (!context.options.force && size.known && UpToDate(item, size)) {
    result.bytes = size.bmp_bytes;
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
    finish(Outcome::kSkipped, atlo::MessageText(atlo::IDS_ERR_NO_IMAGE), atlo::IDS_ERR_NO_IMAGE);
    return;
  }
  auto hooks = std::make_unique<common::PendingOutput>();
  StagingSink sink(item.output, derived, hooks.get(), true);
  if (!image.SaveBmp(sink, nullptr)) {
    finish(Outcome::kSaveFailed, StatusOf(image, atlo::IDS_ERR_SAVE_OUT_OF_MEMORY), image.m_nStatusId);
    return;
  }
  result.bytes = size.bmp_bytes;
  if (result.bytes == 0) {
    std::error_code error;
    const auto bytes = fs::file_size(ToPath(item.output), error);
    if (!error) result.bytes = bytes;
  }
  atlo::os::StagedOutput* staged = nullptr;
  std::unique_ptr<atlo::WriteSink> output = sink.TakeStaged(staged);
  if (staged == nullptr) {
    finish(Outcome::kConverted, atlo::MessageText(atlo::IDS_OK), atlo::IDS_OK);
    return;
  }
  image.Reset();  // the cells are no longer needed while the BMP waits
  share.Release();
  FinishedOutput finished;
  finished.hooks = std::move(hooks);
  finished.output = std::move(output);
  finished.staged = staged;
  finished.name = item.output;
  result.input = std::move(item.input);
  result.archive = std::move(item.archive);
  result.output = std::move(item.output);
  result.status = atlo::MessageText(atlo::IDS_OK);
  result.status_id = atlo::IDS_OK;
  finished.result = std::move(result);
  finished.start = start;
  if (context.committer != nullptr) {
    context.committer->Add(std::move(finished));
    return;
  }
  std::vector<FinishedOutput> one;
  one.push_back(std::move(finished));
  CommitOutputs(SyncMethod::kEach, one, context.done);
}

}  // namespace atloconv::batch
