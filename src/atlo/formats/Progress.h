// Sends the progress reports of one operation to an optional callback.
#pragma once

#include <atloconv/AtloImage.h>

namespace atlo::formats {

// Thrown by a report whose callback cancelled the call (ReportProc).
struct Cancelled {};

// Each report passes the image (ProgressProc) or the caller's pointer
// (ReportProc) first and 0 (or null) for every value its kind bits do not
// cover; without a callback nothing is sent.
class Reporter {
 public:
  Reporter(CAtloImage& image, ProgressProc progress) noexcept : image_(image), progress_(progress) {}
  // The callback of `options`: its ProgressProc when set, else its ReportProc.
  Reporter(CAtloImage& image, const CallOptions& options) noexcept
      : image_(image),
        progress_(options.progress),
        report_(options.progress == nullptr ? options.report : nullptr),
        user_(options.user) {}

  // True when there is a callback; percent values need only be computed then.
  bool active() const noexcept { return progress_ != nullptr || report_ != nullptr; }

  // A stage text alone.
  void Text(const char* text) const { Send(PROGRESS_TEXT, 0, text, 0, 0); }
  // A stage text with PROGRESS_PERCENT and `percent`: the reports that open
  // and close an operation ("Open", "Create", "Close", "ERROR").
  void Stage(const char* text, std::int32_t percent) const {
    Send(PROGRESS_TEXT | PROGRESS_PERCENT, percent, text, 0, 0);
  }
  // PROGRESS_PERCENT alone; PROGRESS_COUNT alone; PROGRESS_DONE alone.
  void Percent(std::int32_t percent) const { Send(PROGRESS_PERCENT, percent, nullptr, 0, 0); }
  void Count(std::int32_t current, std::int32_t total) const { Send(PROGRESS_COUNT, 0, nullptr, current, total); }
  void Done() const { Send(PROGRESS_DONE, 0, nullptr, 0, 0); }

 private:
  // Throws Cancelled when a ReportProc says so.
  void Send(std::uint32_t kinds, std::int32_t percent, const char* text, std::int32_t current,
            std::int32_t total) const {
    if (progress_ != nullptr) {
      progress_(&image_, kinds, percent, text, current, total);
    } else if (report_ != nullptr && !report_(user_, kinds, percent, text, current, total)) {
      throw Cancelled{};
    }
  }

  CAtloImage& image_;
  ProgressProc progress_;
  ReportProc report_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace atlo::formats
