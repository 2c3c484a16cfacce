// A change made between a look and its open, through the file layer's seam
// (os/posix/LookSeam.h), at exactly the moment another process would make
// it (POSIX).
#pragma once

#include <functional>
#include <string>

#include "os/posix/LookSeam.h"

namespace testing_support {

// Runs `action` once, with the open folder, at the first gap of kind `gap`
// before the component `name` is opened; the seam is unset again when the
// object goes.
class OnceBetweenLookAndOpen {
 public:
  OnceBetweenLookAndOpen(atlo::os::LookGap gap, std::string name, std::function<void(int)> action)
      : gap_(gap), name_(std::move(name)), action_(std::move(action)) {
    current_ = this;
    atlo::os::look_seam = &Seam;
  }
  OnceBetweenLookAndOpen(const OnceBetweenLookAndOpen&) = delete;
  OnceBetweenLookAndOpen& operator=(const OnceBetweenLookAndOpen&) = delete;
  ~OnceBetweenLookAndOpen() {
    atlo::os::look_seam = nullptr;
    current_ = nullptr;
  }
  bool fired() const { return fired_; }

 private:
  static void Seam(atlo::os::LookGap gap, int folder, const char* name) {
    OnceBetweenLookAndOpen* self = current_;
    if (self == nullptr || self->fired_ || gap != self->gap_ || self->name_ != name) return;
    self->fired_ = true;
    self->action_(folder);
  }

  static inline OnceBetweenLookAndOpen* current_ = nullptr;
  atlo::os::LookGap gap_;
  std::string name_;
  std::function<void(int)> action_;
  bool fired_ = false;
};

}  // namespace testing_support
