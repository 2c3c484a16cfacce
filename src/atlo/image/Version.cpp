/*
 * Reports the version macros as they stood when this source was compiled.
 */
#include <atloconv/Version.h>

namespace atlo {

Version LibraryVersion() noexcept {
  return {ATLOCONV_VERSION_MAJOR, ATLOCONV_VERSION_MINOR, ATLOCONV_VERSION_PATCH, ATLOCONV_VERSION_STRING};
}

}  // namespace atlo
