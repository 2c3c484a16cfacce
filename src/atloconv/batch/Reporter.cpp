/*
 * Turns finished results into console lines, a JSON Lines report and the exit code of the batch.
 * Take is the path of each result: it is tallied, printed if it failed, and its report line is
 * buffered until a flush hands the buffer to the sink. OpenReport has to succeed before the first
 * Take, because lines are dropped while there is no sink. Progress and other output share the
 * console, so a flag remembers whether a progress line must be blanked first. Finish comes last:
 * it prints the summary, commits the report and settles the exit code.
 */
#include "batch/Reporter.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "batch/JsonText.h"
#include "batch/PathText.h"
#include "common/BlankLine.h"
#include "common/Console.h"
#include "common/ShownName.h"

namespace atloconv::batch {

namespace {

using Clock = std::chrono::steady_clock;

// Where the shown forms of names and texts are gathered (main thread only).
std::string g_shown;
// The callback gets no context argument, so the text lands in g_shown rather than in the caller's
// string.
void Gather(const char* data, std::size_t size) { g_shown.append(data, size); }

// `text` as the console shows it: escaped on a terminal, as it is otherwise.
void AppendShown(std::string& out, std::string_view text, bool terminal) {
  if (!terminal) {
    out.append(text);
    return;
  }
  g_shown.clear();
  common::WriteShownText(text, Gather);
  out += g_shown;
}

std::string Seconds(double seconds) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// "1:05" or "2:03:04".
std::string Clocked(double seconds) {
  // Past 30 years the figure says nothing anyway.
  const auto whole = static_cast<std::uint64_t>(std::llround(std::min(std::max(seconds, 0.0), 1e9)));
  char text[32];
  // 3725 seconds give 1:02:05: the minutes are 62 % 60. Below an hour the minutes need no
  // remainder, being at most 59.
  if (whole >= 3600) {
    (void)std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u", whole / 3600,
                        static_cast<unsigned>(whole / 60 % 60), static_cast<unsigned>(whole % 60));
  } else {
    (void)std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(whole / 60),
                        static_cast<unsigned>(whole % 60));
  }
  return text;
}

}  // namespace

// Builds one JSON object without a line end, which WriteReportLine adds. The archive, PNG and hex
// fields appear only when they apply, so a reader of the report must not count on them.
std::string ReportLine(const Result& result) {
  std::string line = "{\"input\":";
  AppendJsonString(line, result.input);
  // A name that is not UTF-8 also gets its bytes in hex, since the JSON string alone cannot carry
  // them exactly.
  if (!IsUtf8(result.input)) {
    line += ",\"input_hex\":";
    AppendJsonHex(line, result.input);
  }
  line += ",\"output\":";
  if (result.output.empty()) {
    line += "null";
  } else {
    AppendJsonString(line, result.output);
    if (!IsUtf8(result.output)) {
      line += ",\"output_hex\":";
      AppendJsonHex(line, result.output);
    }
  }
  if (!result.archive.empty()) {
    line += ",\"archive\":";
    AppendJsonString(line, result.archive);
  }
  line += ",\"outcome\":\"";
  line += OutcomeName(result.outcome);
  line += "\",\"status_id\":";
  line += std::to_string(result.status_id);
  line += ",\"status\":";
  AppendJsonString(line, result.status);
  line += ",\"bytes\":";
  line += std::to_string(result.bytes);
  if (!result.png_output.empty()) {
    line += ",\"png_output\":";
    AppendJsonString(line, result.png_output);
    line += ",\"png_bytes\":";
    line += std::to_string(result.png_bytes);
  }
  // Made from integers, so nothing is rounded: 2005 microseconds become 2.005, where the padding
  // to three digits keeps it from reading as 2.5.
  char ms[32];
  (void)std::snprintf(ms, sizeof ms, "%" PRIu64 ".%03u", result.microseconds / 1000,
                      static_cast<unsigned>(result.microseconds % 1000));
  line += ",\"milliseconds\":";
  line += ms;
  line += '}';
  return line;
}

// The clock starts here, so the rate and the elapsed time count from construction.
Reporter::Reporter(const Options& options, std::size_t total)
    : options_(options), total_(total), terminal_(common::ConsoleIsTerminal()), start_(Clock::now()) {}

std::string ReportFailureLine(const std::string& name, const std::string& why) {
  std::string line = "Error saving the report: ";
  line += name;
  line += " - ";
  line += why;
  line += '\n';
  return line;
}

bool Reporter::OpenReport(std::string& error) {
  if (!options_.report) return true;
  try {
    // The sink is given a plain pointer to these hooks, so they are made first and must stay alive
    // as long as it does.
    report_hooks_ = std::make_unique<common::PendingOutput>();
    report_ = std::make_unique<atlo::FileSink>(*options_.report, report_hooks_.get());
    report_->Open();
  } catch (const std::exception& failure) {
    error = ReportFailureLine(*options_.report, failure.what());
    report_.reset();
    return false;
  }
  return true;
}

// A failed write does not stop the batch: the reason is kept for CommitReport, the sink goes, and
// later lines are ignored.
void Reporter::FlushReport() {
  if (!report_ || lines_.empty()) return;
  try {
    report_->Write(reinterpret_cast<const std::uint8_t*>(lines_.data()), lines_.size());
  } catch (const std::exception& failure) {
    report_error_ = failure.what();
    // An empty reason would pass for success in CommitReport, so an exception without a message
    // gets the out-of-memory text.
    if (report_error_.empty()) report_error_ = atlo::MessageText(atlo::IDS_ERR_SAVE_OUT_OF_MEMORY);
    report_.reset();  // removes the temporary file
  }
  lines_.clear();
}

// Flushes first, as the last lines may never have reached the flush size. The result rests on
// report_error_, so a write that failed much earlier still makes it false.
bool Reporter::CommitReport() {
  FlushReport();
  if (report_) {
    try {
      report_->Commit();
    } catch (const std::exception& failure) {
      report_error_ = failure.what();
      if (report_error_.empty()) report_error_ = atlo::MessageText(atlo::IDS_ERR_SAVE_OUT_OF_MEMORY);
    }
    report_.reset();
  }
  return report_error_.empty();
}

void Reporter::PrintFailure(const Result& result) {
  const bool load = result.outcome == Outcome::kLoadFailed;
  // With both formats png_failed tells which save failed. With PNG alone, the plan puts the PNG's
  // name in output, so the format decides the wording.
  const bool png = result.png_failed || options_.format == OutputFormat::kPng;
  if (!load && result.thumbnail_failed) {  // the status names the thumbnail
    PrintGalleryFailure(result.input, result.status);
    return;
  }
  std::string line = load ? "Error loading Atlo: " : png ? "Error saving PNG: " : "Error saving BMP: ";
  AppendShown(line, load ? result.input : result.png_failed ? result.png_output : result.output, terminal_);
  line += " - ";
  AppendShown(line, result.status, terminal_);
  line += '\n';
  PrintLine(line);
}

// Blanks a progress line still on the console, so that its remains do not mix with the new text.
// The flag then stays down until ShowProgress draws again.
void Reporter::PrintLine(const std::string& line) {
  if (progress_shown_) {
    common::ConsoleProgressText(common::kBlankLine, common::kBlankLineSize);
    progress_shown_ = false;
  }
  common::ConsoleWrite(line.data(), line.size());
}

void Reporter::PrintGalleryFailure(const std::string& name, const std::string& status) {
  std::string line = "Error saving the gallery: ";
  AppendShown(line, name, terminal_);
  line += " - ";
  AppendShown(line, status, terminal_);
  line += '\n';
  PrintLine(line);
}

// A page is not an input and stays out of the tally, so the flag carries its failure to the exit
// code in Finish.
void Reporter::PageFailed(const std::string& page, const std::string& status) {
  PrintGalleryFailure(page, status);
  page_failed_ = true;
}

void Reporter::WriteReportLine(const Result& result) {
  // The lines are written a few at once: an interrupted batch removes its
  // report's temporary file anyway.
  constexpr std::size_t kFlushAt = 64 << 10;
  if (!report_) return;
  lines_ += ReportLine(result);
  lines_ += '\n';
  // Tested after the append, so the buffer may pass 64 KiB by part of a line but a line is never
  // split between writes.
  if (lines_.size() >= kFlushAt) FlushReport();
}

// Failures are printed even with --quiet; converted and skipped inputs show up only in the counts
// and the report.
void Reporter::Take(const Result& result) {
  tally_.Add(result);
  if (result.outcome == Outcome::kLoadFailed || result.outcome == Outcome::kSaveFailed) PrintFailure(result);
  WriteReportLine(result);
}

void Reporter::ShowProgress() {
  if (!terminal_ || options_.quiet) return;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  const std::uint64_t done = tally_.done();
  // The second walk can meet failures that the survey did not count, so done may pass total_.
  // Without the maximum, total - done would wrap around.
  const std::uint64_t total = std::max<std::uint64_t>(total_, done);
  std::string line(common::kBlankLine, common::kBlankLineSize);
  line += std::to_string(done) + "/" + std::to_string(total) + " files";
  if (tally_.failed() != 0) line += ", " + std::to_string(tally_.failed()) + " failed";
  line += ", " + HumanBytes(tally_.bytes);
  // Nothing done would mean a division by zero below, and a very short run gives no useful rate.
  // With 50 of 200 files done in 10 seconds, the rate is 5 files/s and the 150 left take 0:30.
  if (done != 0 && elapsed > 0.2) {
    const double rate = static_cast<double>(done) / elapsed;
    char text[48];
    (void)std::snprintf(text, sizeof text, ", %.0f files/s", rate);
    line += text;
    line += ", " + Clocked(static_cast<double>(total - done) / rate) + " left";
  }
  common::ConsoleProgressCounter(line.data(), line.size());
  progress_shown_ = true;
}

int Reporter::Finish() {
  if (progress_shown_) common::ConsoleProgressText(common::kBlankLine, common::kBlankLineSize);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  if (!options_.quiet) {
    const std::uint64_t total = tally_.done();
    std::string text = std::to_string(total) + (total == 1 ? " file: " : " files: ") +
                       std::to_string(tally_.converted) + " converted, " + std::to_string(tally_.skipped) +
                       " skipped, " + std::to_string(tally_.load_failed) + " load-failed, " +
                       std::to_string(tally_.save_failed) + " save-failed.\n";
    for (const auto& [reason, count] : tally_.reasons) {
      text += "  " + std::to_string(count) + " x ";
      AppendShown(text, reason, terminal_);
      text += '\n';
    }
    if (leftovers_removed_ != 0) {
      text += "Removed " + std::to_string(leftovers_removed_) +
              (leftovers_removed_ == 1 ? " temporary file" : " temporary files") + " left by an earlier run.\n";
    }
    text += "Written " + std::to_string(tally_.bytes) + " bytes (" + HumanBytes(tally_.bytes) + ") in " +
            Seconds(elapsed) + ".\n";
    common::ConsoleWrite(text.data(), text.size());
  }
  // A failed gallery page gives 3 whatever the tally says, and so does a failed report below.
  int code = page_failed_ ? 3 : tally_.ExitCode();
  // The report is committed with --quiet too, and its failure is printed regardless.
  if (options_.report && !CommitReport()) {
    const std::string text = ReportFailureLine(*options_.report, report_error_);
    common::ConsoleWrite(text.data(), text.size());
    code = 3;
  }
  return code;
}

}  // namespace atloconv::batch
