// What makes a file a pack (an archive read as a folder) and what a member's
// name must be before anything is written for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace atloconv::batch::pack {

// The length of the archive extension that ends `leaf` (".zip", ".tar",
// ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz", ".tar.zst",
// ".tzst", ".7z", in any letter case), or 0 when `leaf` names no pack. Packs
// are told by name, not by content: the name decides the output folder's
// name, and a walk need not open every file to find them.
std::size_t PackExtension(std::string_view leaf) noexcept;

// A member's name as its outputs use it: "." components and repeated or
// trailing slashes dropped ("./a//b.at" gives "a/b.at"). Sets `refusal` to
// why no output may be made for it (an absolute name, a ".." component, a
// control character, or nothing left), leaving the result unspecified then.
std::string CleanMemberName(std::string_view name, std::string& refusal);

}  // namespace atloconv::batch::pack
