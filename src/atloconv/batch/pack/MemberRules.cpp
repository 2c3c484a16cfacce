#include "batch/pack/MemberRules.h"

#include <atloconv/AtloImage.h>

#include <string_view>

#include "batch/pack/PackName.h"

namespace atloconv::batch::pack {

namespace {

bool EndsWithAt(std::string_view name) noexcept {
  if (name.size() < 3) return false;
  const char* end = name.data() + name.size();
  return end[-3] == '.' && (end[-2] == 'a' || end[-2] == 'A') && (end[-1] == 't' || end[-1] == 'T');
}

std::string_view LeafOf(std::string_view name) noexcept {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Why a member of these kinds gets no output, or null.
const char* KindRefusal(const EntryFacts& facts) noexcept {
  if (facts.link) return "it is a link";
  if (facts.hard_link) return "it is a hard link";
  if (facts.encrypted) return "it is encrypted";
  return nullptr;
}

}  // namespace

void MemberRules::Refuse(Member& member, const std::string& raw, const char* reason) const {
  member.name = raw;
  member.status = atlo::FileError("read", pack_ + "/" + raw, reason).what();
}

bool MemberRules::Judge(const EntryFacts& facts, Member& member) {
  if (facts.folder) return false;
  const std::string raw = facts.name != nullptr ? facts.name : "";
  const std::string_view leaf = LeafOf(raw);
  const bool nested = PackExtension(leaf) != 0;
  // Links count as the files they are named for, so that each is told.
  const bool file_like = facts.regular || facts.link || facts.hard_link;
  if (!file_like || !(nested || all_ || EndsWithAt(leaf))) return false;
  if (facts.name == nullptr) {
    Refuse(member, raw, "its name cannot be read");
    return true;
  }
  std::string refusal;
  std::string clean = CleanMemberName(raw, refusal);
  if (refusal.empty()) {
    if (const char* reason = KindRefusal(facts)) refusal = reason;
  }
  if (refusal.empty() && !seen_.insert(clean).second) refusal = "an earlier member of the pack has the same name";
  if (!refusal.empty()) {
    Refuse(member, raw, refusal.c_str());
    return true;
  }
  member.name = std::move(clean);
  if (nested) {
    member.nested = true;
    member.status =
        atlo::FileError("open", pack_ + "/" + member.name, "it is an archive inside the pack, not opened").what();
  }
  return true;
}

}  // namespace atloconv::batch::pack
