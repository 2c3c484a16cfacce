// Output names that no Windows file can have, found before anything is
// created: the output is written to a temporary file beside the target and
// moved over it at the end, so without this check such a name would only
// fail at the move, after the whole picture was written.
#pragma once

#include <string>

namespace atlo::os {

// ERROR_INVALID_NAME, the code the file systems give for such a name, when a
// component of `name` (after the system's own path rules: "/" separates,
// trailing dots and spaces go, "." and ".." are resolved; a "\\?\" name is
// taken as it is) holds one of the characters < > : " / | ? * or a control
// character, or is longer than its volume allows; 0 otherwise, when only the
// system can tell. The root (a drive "C:", a share "\\server\share", the
// "\\?\C:" or "\\?\UNC\server\share" of a long name) is not a component, and
// a device ("\\.\...", CON, NUL) is not a file: neither is checked.
unsigned long UnholdableNameError(const std::wstring& name);

}  // namespace atlo::os
