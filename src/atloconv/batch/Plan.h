// The batch's work, found before any of it starts: every input the SOURCEs
// hold and the BMP name each gets.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/Options.h"

namespace atloconv::batch {

// One input, as At builds it.
struct Item {
  std::string input;       // as it is opened (UTF-8 on Windows)
  std::string output;      // the BMP's name (the PNG's with --format png); empty for a folder that could not be read
  std::string png_output;  // with --format both: the PNG's name
  std::string status;      // for a folder that could not be read: why
  // A member of a pack: the pack's name ("PACK.ZIP" of "PACK.ZIP/IN/A.AT").
  std::string archive;
  // A member's bytes: a small one's read whole, a larger one's lent by the
  // walk, which waits in the archive until the last owner lets go; null for
  // a file (or a refused member).
  std::shared_ptr<atlo::ReadSource> member;
  bool skipped = false;  // with a status and no output: left alone, no failure
};

// The inputs of the first walk, kept compact (a few bytes beside each name)
// until the survey is made.
class Plan {
 public:
  std::size_t size() const noexcept { return entries_.size(); }
  // Item `i`, its names built anew on each call.
  Item At(std::size_t i) const;

  std::string error;  // not empty: a bad command line (two inputs, one output)

 private:
  friend class PlanBuilder;

  struct Entry {
    std::size_t name = 0;        // where the input's name starts in names_
    std::uint32_t size = 0;      // its length
    std::uint32_t relative = 0;  // where its path below its SOURCE (or its file name) starts
    std::uint32_t pack = 0;      // a pack's member: where the pack's name ends (0 for a file)
  };
  std::string_view Input(std::size_t i) const { return {names_.data() + entries_[i].name, entries_[i].size}; }
  // The name of output `kind` (an index of extensions_) of `input`.
  std::string OutputOf(std::string_view input, std::uint32_t relative, std::uint32_t pack, std::size_t kind = 0) const;
  // Fills in the output names of `item`, whose input is set.
  void NameOutputs(Item& item, std::uint32_t relative, std::uint32_t pack) const;
  std::string KeyOf(std::size_t i) const;

  std::optional<std::string> destination_;  // -o
  std::vector<std::string> extensions_;     // of each output of an input: ".BMP", ".PNG" or both
  std::string names_;
  std::vector<Entry> entries_;
  std::map<std::size_t, std::string> unreadable_;  // folders that could not be read, by entry
};

// What a first walk of the SOURCEs finds, before any work starts: how many
// inputs there are, whether the command line is bad, and a hash of each
// input kept, so that the second walk, which hands the inputs out as it goes,
// takes exactly those (a file that appears in between is left alone).
struct Survey {
  std::size_t count = 0;
  std::string error;                  // not empty: a bad command line (two inputs, one output)
  std::vector<std::uint64_t> inputs;  // sorted
};

// The first walk. A SOURCE that is a folder (or a link to one) contributes,
// at every depth, its regular files whose names end in ".at" in any letter
// case (every regular file with `all`); links met inside it are skipped
// unless `follow`, and a folder met again below itself through a link is not
// walked twice. Any other SOURCE is an input itself. Temporary files of
// saves (".atloconv-...") are never inputs, nor, inside folders, a file that
// is the BMP (or PNG) of another input, the gallery's folder of thumbnails
// (".thumbs") or, with --gallery, its pages ("index.html"). Each BMP is
// named as atloconv names it, the whole input name with ".BMP" appended (a
// PNG with ".PNG"), next to the input or, under `output`, at the input's
// path relative to its SOURCE folder (a SOURCE file directly in it). The
// same input reached twice counts once; two inputs with one output name, or
// an output name that is a SOURCE, make `error` the reason. A folder that
// cannot be read counts as an input that failed to load. A pack
// (pack/PackName.h), as a SOURCE or met in a folder, is read as a folder:
// its members that count are inputs named "PACK.ZIP/IN/A.AT", whose outputs
// go to the folder named after the pack without its extension, next to the
// pack or under `output` ("PACK/IN/A.AT.BMP"); each refused member, and a
// damaged pack, counts as an input that failed to load. Its memory is freed
// before it returns: the survey keeps 8 bytes an input.
Survey SurveySources(const Options& options);

// The second walk: calls `take` with each input the survey kept (a folder
// that cannot be read with its status and no output), once each, in the
// order the folders give their entries. A pack's member comes with its
// bytes (Item::member): a larger one's lent, and the walk waits until they
// are given back.
void WalkSources(const Options& options, const Survey& survey, const std::function<void(Item&&)>& take);

}  // namespace atloconv::batch
