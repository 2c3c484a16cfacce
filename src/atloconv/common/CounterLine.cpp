#include "common/CounterLine.h"

#include <cstdint>

#include "common/BlankLine.h"

namespace atloconv::common {

namespace {

// Appends the decimal digits of `value`, with a sign when it is negative.
void AppendDecimal(std::string& out, std::int32_t value) {
  char digits[12];
  char* end = digits + sizeof digits;
  char* p = end;
  // Works on the magnitude as unsigned, so INT32_MIN needs no special case.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  out.append(p, end);
}

}  // namespace

void CounterLine::SetStage(std::string_view stage) {
  line_.assign(kBlankLine, kBlankLineSize);
  line_.append(stage);
  line_.append(" - ");
  prefix_ = line_.size();
  line_.reserve(prefix_ + 24);  // room for both numbers: no allocation per step
  valid_ = false;
}

void CounterLine::Rebuild(std::int32_t current, std::int32_t total) {
  line_.resize(prefix_);
  AppendDecimal(line_, current);
  digits_ = line_.size() - prefix_;
  if (total != 0) {
    line_ += '/';
    AppendDecimal(line_, total);
  }
  current_ = current;
  total_ = total;
  valid_ = true;
}

std::string_view CounterLine::Line(std::int32_t current, std::int32_t total) {
  if (line_.empty()) SetStage({});  // no stage yet: laid out on first use
  if (valid_ && total == total_ && current_ >= 0 && current_ < INT32_MAX && current == current_ + 1) {
    // Count up in place: 9s roll over to 0 until a digit can be raised.
    char* digit = line_.data() + prefix_ + digits_;
    std::size_t left = digits_;
    while (left != 0 && *--digit == '9') {
      *digit = '0';
      --left;
    }
    if (left != 0) {
      ++*digit;
      current_ = current;
      return line_;
    }
    // One more digit (9 to 10, 99 to 100): lay the numbers out again.
  }
  Rebuild(current, total);
  return line_;
}

}  // namespace atloconv::common
