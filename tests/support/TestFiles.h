// The files in the build and source trees that the tests start or read: the
// two programs, the last resort's stand-in and the examples. Their places are
// built in (tests/CMakeLists.txt passes them as ATLOCONV_BUILT_*); the
// environment variable of the macro's own name, when set, names another
// place, so that copies of the test programs can run as a user who cannot
// reach the trees (tools/run_tests_as.sh).
#pragma once

namespace testing_support {

// The value of the environment variable `variable` when set and not empty,
// otherwise `built_in`.
const char* TestFile(const char* variable, const char* built_in) noexcept;

}  // namespace testing_support

#ifdef ATLOCONV_BUILT_PROGRAM
#define ATLOCONV_PROGRAM ::testing_support::TestFile("ATLOCONV_PROGRAM", ATLOCONV_BUILT_PROGRAM)
#endif
#ifdef ATLOCONV_BUILT_BATCH_PROGRAM
#define ATLOCONV_BATCH_PROGRAM ::testing_support::TestFile("ATLOCONV_BATCH_PROGRAM", ATLOCONV_BUILT_BATCH_PROGRAM)
#endif
#ifdef ATLOCONV_BUILT_LAST_RESORT_PROBE
#define ATLOCONV_LAST_RESORT_PROBE \
  ::testing_support::TestFile("ATLOCONV_LAST_RESORT_PROBE", ATLOCONV_BUILT_LAST_RESORT_PROBE)
#endif
#ifdef ATLOCONV_BUILT_EXAMPLES
#define ATLOCONV_EXAMPLES ::testing_support::TestFile("ATLOCONV_EXAMPLES", ATLOCONV_BUILT_EXAMPLES)
#endif
