// Reading a pack's members in the archive's order, their bytes streamed
// straight from the archive: nothing is unpacked to the disk.
#pragma once

#include <atloconv/AtloImage.h>

#include <functional>
#include <memory>
#include <string>

namespace atloconv::batch::pack {

// One member of a pack that counts: one whose name passes the folder rule
// (".at" in any letter case, or every regular member with --all) or names an
// archive (which is not opened).
struct Member {
  std::string name;     // its path in the pack, cleaned (or, when refused, as the pack gives it)
  std::string status;   // empty: an input; otherwise the whole message why it gets no output
  bool nested = false;  // an archive inside the pack: skipped, not a failure
  // The member's bytes, for an input when the pack is read with its data:
  // valid until the call that gets it returns, readable on any one thread
  // at a time. Reads past the header's declared size, or an end before it,
  // fail as a read of the member.
  atlo::ReadSource* data = nullptr;
  // Instead of `data`, for a small member: its bytes read whole, in a source
  // that needs the archive no more (its read failure thrown by its Open).
  std::shared_ptr<atlo::ReadSource> held;
};

// Reads the pack `pack` (a file name) and calls `member` with each member
// that counts, in the order of the archive, refusing with a message each one
// whose name is absolute, has a ".." component or a control character,
// repeats an earlier member's, or that is a link, a hard link or encrypted.
// `all`: every regular member counts. `with_data`: inputs come with their
// bytes. When the archive cannot be opened or is damaged (truncated,
// corrupt), the members before the damage are given and then `damaged` with
// the message, once, and the read ends; so also, at once, in a build without
// archive support.
void ReadPack(const std::string& pack, bool all, bool with_data, const std::function<void(Member&)>& member,
              const std::function<void(std::string&&)>& damaged);

// Whether this build reads packs.
bool PacksSupported() noexcept;

}  // namespace atloconv::batch::pack
