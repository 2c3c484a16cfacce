#include "os/SystemError.h"

namespace atlo::os {

// Out of line for the programs, which see the staged-output interface but
// not the library's failure types.
void ThrowSystemFileError(const char* op, const std::string& name, int code) { ThrowFileError(op, name, code); }

}  // namespace atlo::os
