// The packs in a build without libarchive: each is one failure that says so.
#include <atloconv/AtloImage.h>

#include "batch/pack/PackReader.h"

namespace atloconv::batch::pack {

void ReadPack(const std::string& pack, bool all, bool with_data, const std::function<void(Member&)>& member,
              const std::function<void(std::string&&)>& damaged) {
  (void)all, (void)with_data, (void)member;
  damaged(atlo::FileError("read", pack, "this build of atloconv-batch has no archive support").what());
}

bool PacksSupported() noexcept { return false; }

}  // namespace atloconv::batch::pack
