// The packs of a build without libarchive (the Windows one): each is one
// failure that names it and says why, and no member is read.
#include <gtest/gtest.h>

#include <string>

#include "batch/pack/PackReader.h"

namespace {

using atloconv::batch::pack::Member;

TEST(PacksWithoutArchiveSupport, EachPackIsOneFailureThatSaysTheBuildHasNone) {
  EXPECT_FALSE(atloconv::batch::pack::PacksSupported());
  int members = 0;
  std::string damage;
  int damaged = 0;
  atloconv::batch::pack::ReadPack(
      "dir/PACK.ZIP", false, true, [&](Member&) { ++members; },
      [&](std::string&& status) {
        ++damaged;
        damage = status;
      });
  EXPECT_EQ(members, 0);
  EXPECT_EQ(damaged, 1);
  EXPECT_EQ(damage, "Cannot read \"dir/PACK.ZIP\": this build of atloconv-batch has no archive support.");
}

}  // namespace
