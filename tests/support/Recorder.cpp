/*
 * Turns progress reports into tokens and keeps them in one list shared by the whole process.
 * RecordProgress formats a report with Token and appends it, and Recorded joins the list in order
 * of arrival without emptying it. Tokens therefore pile up until ClearRecorded, which has to run
 * before a sequence that is to be compared alone.
 */
#include "Recorder.h"

using namespace atlo;

namespace testing_support {

namespace {
std::vector<std::string>& Tokens() {
  static std::vector<std::string> tokens;
  return tokens;
}
}  // namespace

std::string Token(std::uint32_t kinds, std::int32_t percent, const char* text, std::int32_t current,
                  std::int32_t total) {
  std::string token;
  if (kinds & PROGRESS_PERCENT) token += "P";
  if (kinds & PROGRESS_TEXT) token += "T";
  if (kinds & PROGRESS_PERCENT) token += std::to_string(percent);
  if (kinds & PROGRESS_TEXT) token += std::string(":") + (text != nullptr ? text : "<null>");
  if (kinds & PROGRESS_COUNT) token += "C" + std::to_string(current) + "/" + std::to_string(total);
  if (kinds & PROGRESS_DONE) token += "D";
  // A value passed without its bit is still marked, so a comparison shows it: PROGRESS_DONE alone
  // with percent 5 gives "D!percent".
  if (!(kinds & PROGRESS_TEXT) && text != nullptr) token += "!text";
  if (!(kinds & PROGRESS_PERCENT) && percent != 0) token += "!percent";
  if (!(kinds & PROGRESS_COUNT) && (current != 0 || total != 0)) token += "!count";
  return token;
}

std::string Recorded() {
  std::string joined;
  for (const std::string& token : Tokens()) {
    if (!joined.empty()) joined += ' ';
    joined += token;
  }
  return joined;
}

void ClearRecorded() { Tokens().clear(); }

void RecordProgress(CAtloImage*, std::uint32_t kinds, std::int32_t percent, const char* text, std::int32_t current,
                    std::int32_t total) {
  Tokens().push_back(Token(kinds, percent, text, current, total));
}

}  // namespace testing_support
