#include "TestFiles.h"

#include <cstdlib>

namespace testing_support {

const char* TestFile(const char* variable, const char* built_in) noexcept {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no thread of a test program changes the environment
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0' ? value : built_in;
}

}  // namespace testing_support
