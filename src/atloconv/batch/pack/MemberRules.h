// Which members of a pack count, and which of those are refused: the rules
// that keep a hostile pack from writing outside its output folder.
#pragma once

#include <string>
#include <unordered_set>

#include "batch/pack/PackReader.h"

namespace atloconv::batch::pack {

// What the archive says of one entry.
struct EntryFacts {
  const char* name = nullptr;  // null: the archive gives no name that can be read
  bool folder = false;
  bool regular = false;
  bool link = false;
  bool hard_link = false;
  bool encrypted = false;
};

// The judge of one pack's entries, in the archive's order.
class MemberRules {
 public:
  MemberRules(std::string pack, bool all) : pack_(std::move(pack)), all_(all) {}

  // False for an entry that does not count (a folder, a name the folder
  // rule leaves out, a device); otherwise fills `member`'s name, and its
  // status and `nested` when it gets no output.
  bool Judge(const EntryFacts& facts, Member& member);

 private:
  void Refuse(Member& member, const std::string& raw, const char* reason) const;

  std::string pack_;
  bool all_;
  std::unordered_set<std::string> seen_;  // the cleaned names so far
};

}  // namespace atloconv::batch::pack
