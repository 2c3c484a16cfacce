// The program's arguments as UTF-8 text, whatever the system's code page.
#pragma once

#include <string>
#include <vector>

namespace atloconv::common::os {

// The arguments `main` received, the program's name first, as UTF-8. On
// POSIX they are argv as it is (the bytes the user typed); on Windows they
// are read again from the wide command line, split by the same rules, so
// that a name outside the ANSI code page arrives whole instead of as '?'.
// No wildcard is expanded. Throws std::bad_alloc.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace atloconv::common::os
