// What the batch tells as it goes, on the main thread only: a line for each
// failure, the progress line on a terminal, the report's JSON lines, and the
// summary at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "batch/Options.h"
#include "batch/Plan.h"
#include "batch/Result.h"
#include "batch/Tally.h"

namespace atloconv::batch {

class Reporter {
 public:
  // `total`: the number of inputs, for the progress line and the summary.
  Reporter(const Options& options, std::size_t total);

  // Opens the report file, when there is one; false (with the reason in
  // `error`) when it cannot be created.
  bool OpenReport(std::string& error);

  // Takes one result: its failure line, its report line, the totals.
  void Take(const Result& result);

  // Redraws the progress line (terminal only; paced by the console).
  void ShowProgress();

  // Clears the progress line, prints the summary (unless quiet) and closes
  // the report; returns the exit code.
  int Finish();

 private:
  void PrintFailure(const Result& result);
  void WriteReportLine(const Result& result);

  const Options& options_;
  std::size_t total_;
  bool terminal_;
  bool progress_shown_ = false;
  std::chrono::steady_clock::time_point start_;
  Tally tally_;
  std::unique_ptr<std::ofstream> report_;
  std::string line_;  // the report line being built
  bool report_failed_ = false;
};

// The JSON object of the report for `result`, without the line end.
std::string ReportLine(const Result& result);

}  // namespace atloconv::batch
