// The rules on the names of a batch's inputs and BMPs: plain logic on names,
// with no look at a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace atloconv::batch {

// The form that two names of one file share as far as the names alone show
// it: "." components and repeated separators dropped, and on Windows '/' as
// '\' and letters in lower case. A ".." is kept with the component before
// it, which may be a link to another folder altogether.
std::string NameKey(std::string_view name);

// The hash the checks sort keys by.
using KeyHash = std::uint64_t (*)(std::string_view key);
std::uint64_t HashKey(std::string_view key) noexcept;

// The key of a member of a pack whose name ends after `pack` bytes of
// `input`: the pack's key, then the member's path as the pack has it (a
// path of the pack's own, not of the file system).
std::string MemberKey(std::string_view input, std::size_t pack);

// Where the outputs of the inputs go: next to them, or under -o; and their
// suffixes, one for each output of an input (".BMP", ".PNG" or both).
struct OutputRule {
  std::optional<std::string> destination;
  std::vector<std::string_view> suffixes;
};

// Output `kind` of `input`, whose path below its SOURCE starts after
// `relative` bytes: the input name with the suffix appended, or, under the
// destination, that path there with the suffix appended. A member of a pack
// (`pack`: where the pack's name ends in `input`, 0 for a file) is named in
// the folder named after the pack without its extension: "PACK.ZIP/IN/A.AT"
// as "PACK/IN/A.AT.BMP".
std::string OutputName(std::string_view input, std::size_t relative, const OutputRule& rule, std::size_t pack = 0,
                       std::size_t kind = 0);

// The names the checks read, by index.
class NameList {
 public:
  virtual ~NameList() = default;
  virtual std::size_t size() const = 0;
  virtual std::string_view Input(std::size_t i) const = 0;
  // False for a failure of the walk, which has no output.
  virtual bool HasOutput(std::size_t i) const = 0;
  // Output `kind` of input `i`, of kinds() outputs an input has.
  virtual std::string Output(std::size_t i, std::size_t kind) const = 0;
  virtual std::size_t kinds() const { return 1; }
  // What output `kind` is called in a message ("BMP").
  virtual std::string_view KindName(std::size_t kind) const {
    (void)kind;
    return "BMP";
  }
  // A SOURCE named on the command line.
  virtual bool Named(std::size_t i) const = 0;
  // The key two names of one input share (NameKey, or MemberKey).
  virtual std::string Key(std::size_t i) const { return NameKey(Input(i)); }
  // A failure told even when its name repeats an earlier one's (a refused
  // member of a pack, which is no input reached again but a member of its
  // own).
  virtual bool AlwaysTold(std::size_t i) const {
    (void)i;
    return false;
  }
};

// Sets `drop` (one flag per name) for what the batch leaves out: an input
// reached again under a name of the same key (the first stays), and a file
// found in a folder that is an output of another input. Returns why the
// command line is bad, or "" when it is not: two inputs with one output
// name, or a SOURCE that is an output of another input. Only the hashes of the keys
// are kept for every name; keys are made again where hashes meet.
std::string CheckNames(const NameList& names, std::vector<bool>& drop, KeyHash hash = HashKey);

}  // namespace atloconv::batch
