// The moment between looking at a name and opening it, where another process
// may change the folder: a seam through which tests change it at exactly that
// point, so that each defence of the output path can be shown to hold alone.
#pragma once

namespace atlo::os {

// Which look is about to be followed by its open.
enum class LookGap {
  kFolder,  // a folder on the way, about to be opened as the next hop
  kFound,   // the found output, about to be opened for writing or reading
};

// Called with the open folder and the component in it that was looked at,
// just before that component is opened. Null outside tests, where the gap
// costs one load and one branch beside a system call.
using LookSeam = void (*)(LookGap gap, int folder, const char* name);
inline LookSeam look_seam = nullptr;  // set only by tests, before a save

inline void BetweenLookAndOpen(LookGap gap, int folder, const char* name) {
  if (const LookSeam seam = look_seam; seam != nullptr) seam(gap, folder, name);
}

}  // namespace atlo::os
