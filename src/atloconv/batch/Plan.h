// The batch's work, found before any of it starts, in two passes over the
// SOURCEs: the survey counts and checks the inputs, keeping a hash of each
// name; the second walk hands exactly those inputs to the workers as it
// meets them, so that no list of names is held while the work runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/Item.h"
#include "batch/Options.h"

namespace atloconv::batch {

// What the first walk finds: the number of inputs, whether the command line
// is bad, and the sorted hashes of the names of the inputs it kept (files,
// members of packs and failures of the walk) and of the folders and packs it
// walked or failed to open.
struct Survey {
  std::size_t count = 0;
  std::string error;  // not empty: a bad command line (two inputs, one output)
  std::vector<std::uint64_t> inputs;
  std::vector<std::uint64_t> folders;
};

// The first walk. A SOURCE that is a folder (or a link to one) contributes,
// at every depth, its regular files whose names end in ".at" in any letter
// case (every regular file with `all`); links met inside it are skipped
// unless `follow`, and each folder is walked once, however many ways lead to
// it. Any other SOURCE is an input itself. Temporary files of saves are
// never inputs, nor the gallery's folder of thumbnails (".thumbs") or, with
// --gallery, its pages ("index.html"), nor, inside folders, a file that is
// an output of another input. Each BMP is named as atloconv names it, the whole input name with
// ".BMP" appended (a PNG with ".PNG"), next to the input or, under `output`,
// at the input's path relative to its SOURCE folder (a SOURCE file directly
// in it). Names are kept as they are made, never folded (see NameKey). The
// same input reached twice counts once: by its name's key, and with
// `follow` by its identity (the first name stays). Two inputs with one
// output name, or an output name that is a SOURCE, make `error` the reason. Every entry
// that cannot be looked at and every folder that cannot be opened or read
// counts as an input that failed to load. A pack (pack/PackName.h), as a
// SOURCE or met in a folder, is read as a folder: its members that count
// are inputs named "PACK.ZIP/IN/A.AT", whose BMPs go to the folder named
// after the pack without its extension, next to the pack or under `output`
// ("PACK/IN/A.AT.BMP"); each refused member, and a damaged pack, counts as
// an input that failed to load. Its list of names is freed before it
// returns: the survey keeps 8 bytes an input and a folder.
Survey SurveySources(const Options& options);

// The second walk: calls `take` once with each input of the survey that it
// meets (whatever is at its name now: the open decides), and with each
// failure it meets in what the survey walked (an entry that cannot be
// looked at, a folder that cannot be opened or read, a damaged pack). An
// input whose folder has gone is not met. A pack's member comes with its
// bytes (Item::member): a larger one's lent, and the walk waits until they
// are given back.
void WalkSources(const Options& options, const Survey& survey, const std::function<void(Item&&)>& take);

}  // namespace atloconv::batch
