#include "batch/DerivedName.h"

#include <string_view>

namespace atloconv::batch {

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// True when `folder` names a folder that holds `name`, by the names alone.
bool Holds(std::string_view folder, std::string_view name) {
  if (folder.empty() || name.size() <= folder.size() || !name.starts_with(folder)) return false;
  return IsSeparator(folder.back()) || IsSeparator(name[folder.size()]);
}

}  // namespace

std::size_t LeafStart(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (IsSeparator(name[i - 1])) return i;
  }
  return 0;
}

atlo::os::DerivedName DerivedPartOf(const Options& options, const std::string& input, const std::string& output,
                                    const std::string& archive) {
  atlo::os::DerivedName derived;
  derived.make_folders = !archive.empty();
  const std::string& found = archive.empty() ? input : archive;
  if (options.output) {
    derived.make_folders = true;
    if (Holds(*options.output, output)) derived.given = options.output->size();
    return derived;
  }
  derived.follow_folders = options.follow;
  // The longest SOURCE that holds the input, as the user typed it; a SOURCE
  // file's own folder; and nothing given when neither is found (every link
  // on the way refused).
  for (const std::string& source : options.sources) {
    if (source == found) {
      derived.given = LeafStart(found);
      derived.follow_folders = false;
      return derived;
    }
    if (Holds(source, output) && source.size() > derived.given) derived.given = source.size();
  }
  return derived;
}

}  // namespace atloconv::batch
