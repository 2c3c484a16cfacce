// The batch's work, found before any of it starts: every input the SOURCEs
// hold and the BMP name each gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/Options.h"

namespace atloconv::batch {

struct Item {
  std::string input;   // as it is opened (UTF-8 on Windows)
  std::string output;  // the BMP's name; empty for a folder that could not be read
  std::string status;  // for a folder that could not be read: why
};

struct Plan {
  std::vector<Item> items;
  std::string error;  // not empty: a bad command line (two inputs, one output)
};

// Walks the options' SOURCEs. A SOURCE that is a folder (or a link to one)
// contributes, at every depth, its regular files whose names end in ".at" in
// any letter case (every regular file with `all`), in name order; links met
// inside it are skipped unless `follow`, and a folder met again below itself
// through a link is not walked twice. Any other SOURCE is an input itself.
// Temporary files of saves (".atloconv-...") are never inputs, nor, inside
// folders, a file that is the BMP of another input. Each BMP is named as
// atloconv names it, the whole input name with ".BMP" appended, next to the
// input or, under `output`, at the input's path relative to its SOURCE
// folder (a SOURCE file directly in it). The same input reached twice counts
// once; two inputs with one BMP name, or a BMP name that is a SOURCE, make
// `error` the reason. A folder that cannot be read becomes an item with
// that status and no output.
Plan MakePlan(const Options& options);

}  // namespace atloconv::batch
