// The bytes of one counter step of the progress display, built in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace atloconv::common {

// "\r", 79 blanks, "\r", the stage text, " - ", the current count and, when
// the total is not 0, "/" and the total: the bytes of "\r%-79.79s\r%s" with
// "%s - %d" and "/%d". The fixed parts are laid out when the stage changes;
// a report that counts up by one with the same total changes only the digits
// that change. Allocates only when the stage changes.
class CounterLine {
 public:
  // No stage yet (as SetStage with an empty text). Allocates nothing, so a
  // static one cannot fail before main.
  CounterLine() noexcept = default;

  // Lays out the line for `stage`.
  void SetStage(std::string_view stage);

  // The line for `current` of `total`; valid until the next call.
  std::string_view Line(std::int32_t current, std::int32_t total);

 private:
  void Rebuild(std::int32_t current, std::int32_t total);

  std::string line_;
  std::size_t prefix_ = 0;  // bytes before the current count's digits
  std::size_t digits_ = 0;  // how many digits the current count has
  std::int32_t current_ = 0;
  std::int32_t total_ = 0;
  bool valid_ = false;  // line_ holds current_ of total_
};

}  // namespace atloconv::common
