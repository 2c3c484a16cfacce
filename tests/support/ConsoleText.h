// What the progress display writes, for comparing console output.
#pragma once

#include <string>

namespace testing_support {

// A carriage return, 79 blanks and a carriage return: the blanked line.
inline const std::string kBlank = "\r" + std::string(79, ' ') + "\r";

}  // namespace testing_support
