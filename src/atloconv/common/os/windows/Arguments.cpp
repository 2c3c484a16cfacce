#include "common/os/Arguments.h"

// clang-format off
#include <windows.h>  // before shellapi.h, which needs its types
#include <shellapi.h>
// clang-format on

#include <memory>

#include "text/Utf16.h"

namespace atloconv::common::os {

namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t** p) const noexcept { LocalFree(p); }
};

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreeDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) return std::vector<std::string>(argv, argv + argc);  // the runtime's own split
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(atlo::text::Narrow(wide.get()[i], wcslen(wide.get()[i])));
  return arguments;
}

}  // namespace atloconv::common::os
