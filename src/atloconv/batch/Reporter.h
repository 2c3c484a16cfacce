// What the batch tells as it goes, on the main thread only: a line for each
// failure, the progress line on a terminal, the report's JSON lines, and the
// summary at the end.
#pragma once

#include <atloconv/AtloImage.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "batch/Options.h"
#include "batch/Result.h"
#include "batch/Tally.h"
#include "common/PendingOutputs.h"

namespace atloconv::batch {

class Reporter {
 public:
  // `total`: the number of inputs the survey found, for the progress line;
  // the summary counts what was told.
  Reporter(const Options& options, std::size_t total);

  // Opens the report file, when there is one: a temporary file beside it,
  // which Finish puts in place as a BMP is (every rule of the output path
  // holds for it), and an interruption removes. False, with the line that
  // says why in `error`, when it cannot be created.
  bool OpenReport(std::string& error);

  // Takes one result: its failure line, its report line, the totals.
  void Take(const Result& result);

  // The number of temporary files of earlier runs the batch removed, for
  // the summary.
  void NoteLeftoversRemoved(std::uint64_t count) noexcept { leftovers_removed_ = count; }

  // Tells that the gallery's page `page` could not be written, and why; the
  // exit code is then 3.
  void PageFailed(const std::string& page, const std::string& status);

  // Redraws the progress line (terminal only; paced by the console).
  void ShowProgress();

  // Clears the progress line, prints the summary (unless quiet) and closes
  // the report; returns the exit code.
  int Finish();

 private:
  void PrintFailure(const Result& result);
  void PrintLine(const std::string& line);
  // "Error saving the gallery: NAME - STATUS", of a page or of the
  // thumbnail of the input NAME.
  void PrintGalleryFailure(const std::string& name, const std::string& status);
  void WriteReportLine(const Result& result);
  // Writes the lines gathered so far; a failure gives the report up.
  void FlushReport();
  // Flushes and commits the report; false when it failed, at any point.
  bool CommitReport();

  const Options& options_;
  std::size_t total_;
  bool terminal_;
  bool progress_shown_ = false;
  std::chrono::steady_clock::time_point start_;
  Tally tally_;
  std::unique_ptr<common::PendingOutput> report_hooks_;
  std::unique_ptr<atlo::WriteSink> report_;
  std::string lines_;         // the report's lines not yet written
  std::string report_error_;  // why the report failed; empty while it holds
  std::uint64_t leftovers_removed_ = 0;
  bool page_failed_ = false;
};

// The line that says the report `name` could not be saved, and `why`.
std::string ReportFailureLine(const std::string& name, const std::string& why);

// The JSON object of the report for `result`, without the line end. A name
// that is not UTF-8 shows U+FFFD in `input` or `output` and has its exact
// bytes in hex beside it (`input_hex`, `output_hex`), so that a script can
// find the file.
std::string ReportLine(const Result& result);

}  // namespace atloconv::batch
