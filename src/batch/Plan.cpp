/*
 * Turns the SOURCEs into a list of inputs with their BMP names. Walker first appends what it finds
 * to two parallel lists, the items and whether each came from inside a folder. MakePlan then drops
 * repeated inputs, refuses two inputs with one BMP name, and last removes or refuses inputs that
 * are themselves BMPs of the batch. The order matters, since the later passes use positions in the
 * list the first one builds.
 */
#include "batch/Plan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace atloconv::batch {

namespace fs = std::filesystem;

namespace {

// Names are UTF-8 text (on POSIX the system's bytes, unchanged).
fs::path ToPath(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool EndsWithAt(const std::string& name) {
  if (name.size() < 3) return false;
  const char* end = name.data() + name.size();
  return end[-3] == '.' && (end[-2] == 'a' || end[-2] == 'A') && (end[-1] == 't' || end[-1] == 'T');
}

bool IsTemporary(const std::string& leaf) { return leaf.rfind(".atloconv-", 0) == 0; }

// The form two names of one file share as far as the name shows it.
std::string Key(const std::string& name) {
  // Works on the text alone: ./a.at and x/../a.at both give a.at, while a link and its target, or
  // a relative and an absolute name, keep different keys.
  std::string key = FromPath(ToPath(name).lexically_normal());
#ifdef _WIN32
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
#endif
  return key;
}

std::string CannotOpenFolder(const std::string& name, const std::error_code& error) {
  return "Cannot open \"" + name + "\": " + error.message() + ".";
}

class Walker {
 public:
  Walker(const Options& options, std::vector<Item>& items, std::vector<bool>& in_folder)
      : options_(options), items_(items), in_folder_(in_folder) {}

  void Source(const std::string& source) {
    std::error_code error;
    const fs::path path = ToPath(source);
    // is_directory follows links, so a SOURCE that links to a folder is walked even without
    // follow. A name that does not exist is no folder and becomes an input.
    if (!fs::is_directory(path, error)) {
      Add(source, options_.output ? Join(ToPath(*options_.output), path.filename()) : source + ".BMP", false);
      return;
    }
    std::vector<std::string> ancestors;
    Folder(path, fs::path(), ancestors);
  }

 private:
  static std::string Join(const fs::path& folder, const fs::path& relative) {
    return FromPath(folder / relative) + ".BMP";
  }

  void Add(std::string input, std::string output, bool found_in_folder) {
    items_.push_back(Item{std::move(input), std::move(output), {}});
    in_folder_.push_back(found_in_folder);
  }

  // Walks `folder`, which is `relative` below its SOURCE; `ancestors` holds
  // the real names of the folders above it when links are followed.
  void Folder(const fs::path& folder, const fs::path& relative, std::vector<std::string>& ancestors) {
    std::error_code error;
    // The length to cut ancestors back to on leaving, so that sibling folders do not count as each
    // other's ancestors.
    const std::size_t depth = ancestors.size();
    if (options_.follow) {
      const std::string real = FromPath(fs::canonical(folder, error));
      if (!error) {
        // Only the folders above are compared, so one folder reached through two sibling links is
        // walked under both names.
        if (std::find(ancestors.begin(), ancestors.end(), real) != ancestors.end()) return;  // a loop
        ancestors.push_back(real);
      }
      error.clear();
    }
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(*it);
    // An error midway through the listing discards the entries read so far: the folder is reported
    // as a whole.
    if (error) {
      items_.push_back(Item{FromPath(folder), {}, CannotOpenFolder(FromPath(folder), error)});
      in_folder_.push_back(true);
      ancestors.resize(depth);
      return;
    }
    // The file system lists entries in no fixed order; sorting makes the plan repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
      const fs::path leaf = entry.path().filename();
      const std::string leaf_name = FromPath(leaf);
      if (IsTemporary(leaf_name)) continue;
      std::error_code kind_error;
      fs::file_status status = entry.symlink_status(kind_error);
      if (kind_error) continue;
      if (fs::is_symlink(status)) {
        if (!options_.follow) continue;
        status = entry.status(kind_error);
        if (kind_error) continue;  // a link that leads nowhere
      }
      if (fs::is_directory(status)) {
        Folder(entry.path(), relative / leaf, ancestors);
      } else if (fs::is_regular_file(status) && (options_.all || EndsWithAt(leaf_name))) {
        const std::string input = FromPath(entry.path());
        // The path below the SOURCE is kept: art/sub/a.at, with art as SOURCE and out as output,
        // gives out/sub/a.at.BMP.
        Add(input, options_.output ? Join(ToPath(*options_.output), relative / leaf) : input + ".BMP", true);
      }
    }
    ancestors.resize(depth);
  }

  const Options& options_;
  std::vector<Item>& items_;
  std::vector<bool>& in_folder_;
};

}  // namespace

Plan MakePlan(const Options& options) {
  Plan plan;
  std::vector<Item> found;
  std::vector<bool> in_folder;
  Walker walker(options, found, in_folder);
  for (const std::string& source : options.sources) walker.Source(source);

  // Each input once; then no two with one BMP name.
  std::unordered_set<std::string> inputs;
  std::unordered_map<std::string, std::size_t> outputs;
  std::vector<bool> named;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!inputs.insert(Key(found[i].input)).second) continue;
    plan.items.push_back(std::move(found[i]));
    named.push_back(!in_folder[i]);
  }
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const Item& item = plan.items[i];
    // Folders that could not be read have no BMP; two of them would otherwise clash over the empty
    // name.
    if (item.output.empty()) continue;
    const auto [at, added] = outputs.emplace(Key(item.output), i);
    if (!added) {
      plan.error = "\"" + plan.items[at->second].input + "\" and \"" + item.input + "\" would both be written to \"" +
                   item.output + "\"";
      return plan;
    }
  }
  // A BMP of this batch is no input of it.
  std::vector<bool> drop(plan.items.size(), false);
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    // With all, a folder holding a.at and a.at.BMP yields both as inputs; the second is the BMP
    // name of the first, so it is dropped. If named is set for it, the plan fails instead.
    const auto output = outputs.find(Key(plan.items[i].input));
    if (output == outputs.end()) continue;
    if (named[i]) {
      plan.error = "\"" + plan.items[i].input + "\" is the BMP of \"" + plan.items[output->second].input + "\"";
      return plan;
    }
    drop[i] = true;
  }
  // Closes the gaps in place and in order: with the second of three dropped, the third moves to
  // position 1 and two remain. The positions in outputs no longer hold after this.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    if (drop[i]) continue;
    if (kept != i) plan.items[kept] = std::move(plan.items[i]);
    ++kept;
  }
  plan.items.resize(kept);
  return plan;
}

}  // namespace atloconv::batch
