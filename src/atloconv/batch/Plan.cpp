#include "batch/Plan.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

#include "batch/PathText.h"
#include "batch/gallery/Page.h"
#include "batch/gallery/Thumbnail.h"
#include "batch/pack/Loan.h"
#include "batch/pack/PackName.h"
#include "batch/pack/PackReader.h"

namespace atloconv::batch {

namespace fs = std::filesystem;

namespace {

bool EndsWithAt(const std::string& name) {
  if (name.size() < 3) return false;
  const char* end = name.data() + name.size();
  return end[-3] == '.' && (end[-2] == 'a' || end[-2] == 'A') && (end[-1] == 't' || end[-1] == 'T');
}

// What a folder's walk never takes: the temporary files of saves, the
// gallery's folder of thumbnails, and its pages when the batch makes them.
bool Ignored(const std::string& leaf, const Options& options) {
  return leaf.rfind(".atloconv-", 0) == 0 || leaf == gallery::kThumbnailFolder ||
         (options.gallery && leaf == gallery::kPageName);
}

// The form two names of one file share as far as the name shows it.
std::string Key(std::string_view name) {
  std::string key = FromPath(ToPath(name).lexically_normal());
#ifdef _WIN32
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
#endif
  return key;
}

// `name` in double quotes.
std::string Quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text += '"';
  text.append(name);
  text += '"';
  return text;
}

std::string CannotOpenFolder(const std::string& name, const std::error_code& error) {
  return "Cannot open \"" + name + "\": " + error.message() + ".";
}

// The indices of `keys` (a hash each, then the key itself to tell hashes
// that collide) in the order of their keys, the first of equal keys first.
// Only hashes are kept for every index; the keys are made again for the few
// whose hashes meet.
struct Keyed {
  std::uint64_t hash;
  std::size_t index;
};

std::vector<Keyed> HashedKeys(std::size_t count, const std::function<std::string(std::size_t)>& key) {
  std::vector<Keyed> keyed;
  keyed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) keyed.push_back({std::hash<std::string>{}(key(i)), i});
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return a.hash != b.hash ? a.hash < b.hash : a.index < b.index; });
  return keyed;
}

// What the second walk knows an input by: its key's hash (a folder that
// cannot be read apart from a file of that name).
std::uint64_t InputHash(std::string key, bool unreadable) {
  if (unreadable) key += std::string("\0folder", 7);
  return std::hash<std::string>{}(key);
}

// The key of an input that may be a pack's member (`pack`: where the pack's
// name ends, 0 for a file): a member's path is the pack's own, not a path of
// the file system, and is kept as it is.
std::string InputKey(std::string_view input, std::size_t pack) {
  if (pack == 0) return Key(input);
  std::string key = Key(input.substr(0, pack));
  key += '\0';
  key.append(input.substr(std::min(pack + 1, input.size())));
  return key;
}

}  // namespace

std::string Plan::OutputOf(std::string_view input, std::uint32_t relative, std::uint32_t pack, std::size_t kind) const {
  const std::string& extension = extensions_[kind];
  std::string base;
  if (pack != 0) {
    // "PACK.ZIP/IN/A.AT" is written as "PACK/IN/A.AT".
    const std::string_view name = input.substr(0, pack);
    const std::size_t leaf = name.find_last_of("/\\") + 1;
    base.append(name.substr(0, pack - pack::PackExtension(name.substr(leaf))));
    base.append(input.substr(pack));
    input = base;
  }
  if (!destination_) return std::string(input) + extension;
  return FromPath(ToPath(*destination_) / ToPath(input.substr(relative))) + extension;
}

void Plan::NameOutputs(Item& item, std::uint32_t relative, std::uint32_t pack) const {
  item.output = OutputOf(item.input, relative, pack, 0);
  if (extensions_.size() > 1) item.png_output = OutputOf(item.input, relative, pack, 1);
}

std::string Plan::KeyOf(std::size_t i) const { return InputKey(Input(i), entries_[i].pack); }

Item Plan::At(std::size_t i) const {
  Item item;
  item.input = std::string(Input(i));
  if (const auto unreadable = unreadable_.find(i); unreadable != unreadable_.end()) {
    item.status = unreadable->second;
    return item;
  }
  NameOutputs(item, entries_[i].relative, entries_[i].pack);
  if (entries_[i].pack != 0) item.archive = item.input.substr(0, entries_[i].pack);
  return item;
}

// The walk both passes share: `visit(input, relative, named)` for each
// input, `unreadable(folder, status)` for each folder that cannot be read.
// `pack(pack, relative)` for each pack, which is read as a folder.
class Walker {
 public:
  using Visit = std::function<void(const std::string&, std::size_t, bool)>;
  using Unreadable = std::function<void(const std::string&, std::string&&)>;
  using Pack = std::function<void(const std::string&, std::size_t)>;

  Walker(const Options& options, Visit visit, Unreadable unreadable, Pack pack)
      : options_(options), visit_(std::move(visit)), unreadable_(std::move(unreadable)), pack_(std::move(pack)) {}

  void Source(const std::string& source) {
    std::error_code error;
    const fs::path path = ToPath(source);
    if (!fs::is_directory(path, error)) {
      const std::string leaf = FromPath(path.filename());
      if (pack::PackExtension(leaf) != 0) {
        pack_(source, source.size() - leaf.size());
      } else {
        visit_(source, source.size() - leaf.size(), true);
      }
      return;
    }
    std::vector<std::string> ancestors;
    const std::string prefix = FromPath(path / "");
    Folder(path, prefix.size(), ancestors);
  }

 private:
  // Walks `folder`, whose names below its SOURCE start after `relative`
  // bytes; `ancestors` holds the real names of the folders above it when
  // links are followed. The entries are taken as the folder gives them, one
  // at a time, so that a walk holds no list of a folder's names.
  void Folder(const fs::path& folder, std::size_t relative, std::vector<std::string>& ancestors) {
    std::error_code error;
    const std::size_t depth = ancestors.size();
    if (options_.follow) {
      const std::string real = FromPath(fs::canonical(folder, error));
      if (!error) {
        if (std::find(ancestors.begin(), ancestors.end(), real) != ancestors.end()) return;  // a loop
        ancestors.push_back(real);
      }
      error.clear();
    }
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) Entry(it->path(), relative, ancestors);
    if (error) unreadable_(FromPath(folder), CannotOpenFolder(FromPath(folder), error));
    ancestors.resize(depth);
  }

  // One entry of a folder: a folder walked, a pack read, an input visited.
  void Entry(const fs::path& path, std::size_t relative, std::vector<std::string>& ancestors) {
    const std::string leaf = FromPath(path.filename());
    if (Ignored(leaf, options_)) return;
    std::error_code kind_error;
    fs::file_status status = fs::symlink_status(path, kind_error);
    if (kind_error) return;
    if (fs::is_symlink(status)) {
      if (!options_.follow) return;
      status = fs::status(path, kind_error);
      if (kind_error) return;  // a link that leads nowhere
    }
    if (fs::is_directory(status)) {
      Folder(path, relative, ancestors);
    } else if (fs::is_regular_file(status) && pack::PackExtension(leaf) != 0) {
      pack_(FromPath(path), relative);
    } else if (fs::is_regular_file(status) && (options_.all || EndsWithAt(leaf))) {
      visit_(FromPath(path), relative, false);
    }
  }

  const Options& options_;
  Visit visit_;
  Unreadable unreadable_;
  Pack pack_;
};

class PlanBuilder {
 public:
  PlanBuilder(const Options& options, Plan& plan) : plan_(plan) {
    plan_.destination_ = options.output;
    if (WritesBmp(options)) plan_.extensions_.emplace_back(".BMP");
    if (WritesPng(options)) plan_.extensions_.emplace_back(".PNG");
  }

  void Input(const std::string& input, std::size_t relative, bool named) { Add(input, relative, named, 0); }

  void NameOutputs(Item& item, std::size_t relative, std::size_t pack = 0) const {
    plan_.NameOutputs(item, static_cast<std::uint32_t>(std::min(relative, item.input.size())),
                      static_cast<std::uint32_t>(std::min(pack, item.input.size())));
  }

  void Unreadable(const std::string& folder, std::string&& status, std::size_t pack = 0) {
    plan_.unreadable_[plan_.entries_.size()] = std::move(status);
    Add(folder, 0, false, pack);
  }

  // A member of the pack `pack` that counts (see pack::ReadPack).
  void Member(const std::string& pack, std::size_t relative, pack::Member& member) {
    const std::string input = pack + "/" + member.name;
    if (member.status.empty()) {
      Add(input, relative, false, pack.size());
    } else {
      Unreadable(input, std::move(member.status), pack.size());
    }
  }

  // The hashes of the kept inputs, sorted.
  std::vector<std::uint64_t> Hashes() const {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(plan_.entries_.size());
    for (std::size_t i = 0; i < plan_.entries_.size(); ++i) {
      hashes.push_back(InputHash(plan_.KeyOf(i), plan_.unreadable_.contains(i)));
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
  }

  // Drops what SurveySources's rules drop, or sets the plan's error.
  void Check() {
    const std::size_t count = plan_.entries_.size();
    std::vector<bool> drop(count, false);
    // The same input twice: the first stays. A refused member of a pack is
    // no input reached again but a member of its own (a repeated name, say),
    // each told.
    {
      const auto keyed = HashedKeys(count, [&](std::size_t i) { return plan_.KeyOf(i); });
      ForEqual(
          keyed, [&](std::size_t i) { return plan_.KeyOf(i); },
          [&](std::size_t first, std::size_t again) {
            (void)first;
            drop[again] = plan_.entries_[again].pack == 0 || !plan_.unreadable_.contains(again);
            return true;
          });
    }
    for (std::size_t kind = 0; kind < plan_.extensions_.size(); ++kind) {
      if (!CheckOutputs(kind, drop)) return;
    }
    Compact(drop);
  }

  // The rules of SurveySources for output `kind`: false, with the plan's
  // error set, for a bad command line; inputs to leave out marked in `drop`.
  bool CheckOutputs(std::size_t kind, std::vector<bool>& drop) {
    const std::size_t count = plan_.entries_.size();
    // Two inputs, one output.
    const auto output_key = [&](std::size_t i) {
      return Key(plan_.OutputOf(plan_.Input(i), plan_.entries_[i].relative, plan_.entries_[i].pack, kind));
    };
    const auto outputs = HashedKeys(count, [&](std::size_t i) {
      if (!drop[i] && !plan_.unreadable_.contains(i)) return output_key(i);
      std::string none(1, '\0');  // no name has it: no output to share
      none += std::to_string(i);
      return none;
    });
    const bool shared = !ForEqual(outputs, output_key, [&](std::size_t first, std::size_t again) {
      if (drop[first] || drop[again] || plan_.unreadable_.contains(first) || plan_.unreadable_.contains(again)) {
        return true;
      }
      plan_.error = Quoted(plan_.Input(first));
      plan_.error += " and ";
      plan_.error += Quoted(plan_.Input(again));
      plan_.error += " would both be written to ";
      plan_.error +=
          Quoted(plan_.OutputOf(plan_.Input(again), plan_.entries_[again].relative, plan_.entries_[again].pack, kind));
      return false;
    });
    if (shared) return false;
    // An output of this batch is no input of it: found in a folder it is
    // left out; named on the command line it is an error.
    for (std::size_t i = 0; i < count; ++i) {
      if (drop[i]) continue;
      const std::string key = plan_.KeyOf(i);
      const std::uint64_t hash = std::hash<std::string>{}(key);
      auto it = std::lower_bound(outputs.begin(), outputs.end(), hash,
                                 [](const Keyed& k, std::uint64_t h) { return k.hash < h; });
      for (; it != outputs.end() && it->hash == hash; ++it) {
        if (drop[it->index] || plan_.unreadable_.contains(it->index) || output_key(it->index) != key) continue;
        if (named_[i]) {
          plan_.error = Quoted(plan_.Input(i));
          plan_.error += " is the ";
          plan_.error += std::string_view(plan_.extensions_[kind]).substr(1);
          plan_.error += " of ";
          plan_.error += Quoted(plan_.Input(it->index));
          return false;
        }
        drop[i] = true;
        break;
      }
    }
    return true;
  }

 private:
  // Calls `equal(first, again)` for each index whose key equals an earlier
  // one's, until it returns false; returns false then.
  static bool ForEqual(const std::vector<Keyed>& keyed, const std::function<std::string(std::size_t)>& key,
                       const std::function<bool(std::size_t, std::size_t)>& equal) {
    for (std::size_t run = 0; run < keyed.size();) {
      std::size_t end = run + 1;
      while (end < keyed.size() && keyed[end].hash == keyed[run].hash) ++end;
      if (end - run > 1) {
        std::vector<std::pair<std::string, std::size_t>> keys;
        for (std::size_t k = run; k < end; ++k) keys.emplace_back(key(keyed[k].index), keyed[k].index);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = 1; k < keys.size(); ++k) {
          std::size_t first = k - 1;
          while (first > 0 && keys[first - 1].first == keys[k].first) --first;
          if (keys[first].first == keys[k].first && !equal(keys[first].second, keys[k].second)) return false;
        }
      }
      run = end;
    }
    return true;
  }

  void Compact(const std::vector<bool>& drop) {
    std::map<std::size_t, std::string> unreadable;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < plan_.entries_.size(); ++i) {
      if (drop[i]) continue;
      if (auto it = plan_.unreadable_.find(i); it != plan_.unreadable_.end()) unreadable[kept] = std::move(it->second);
      plan_.entries_[kept++] = plan_.entries_[i];
    }
    plan_.entries_.resize(kept);
    plan_.entries_.shrink_to_fit();
    plan_.unreadable_ = std::move(unreadable);
  }

  void Add(const std::string& input, std::size_t relative, bool named, std::size_t pack) {
    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (input.size() > kMax) return;  // no system has such names
    Plan::Entry entry;
    entry.name = plan_.names_.size();
    entry.size = static_cast<std::uint32_t>(input.size());
    entry.relative = static_cast<std::uint32_t>(std::min(relative, input.size()));
    entry.pack = static_cast<std::uint32_t>(std::min(pack, input.size()));
    plan_.names_ += input;
    plan_.entries_.push_back(entry);
    named_.push_back(named);
  }

  Plan& plan_;
  std::vector<bool> named_;  // by entry: a SOURCE itself
};

Survey SurveySources(const Options& options) {
  Survey survey;
  Plan plan;
  PlanBuilder builder(options, plan);
  Walker walker(
      options,
      [&](const std::string& input, std::size_t relative, bool named) { builder.Input(input, relative, named); },
      [&](const std::string& folder, std::string&& status) { builder.Unreadable(folder, std::move(status)); },
      [&](const std::string& pack, std::size_t relative) {
        pack::ReadPack(
            pack, options.all, false, [&](pack::Member& member) { builder.Member(pack, relative, member); },
            [&](std::string&& status) { builder.Unreadable(pack, std::move(status)); });
      });
  for (const std::string& source : options.sources) walker.Source(source);
  builder.Check();
  survey.error = plan.error;
  survey.count = plan.size();
  if (survey.error.empty()) survey.inputs = builder.Hashes();
  return survey;
}

namespace {

// An input that gets no output, with why.
Item Failed(const std::string& input, std::string&& status) {
  Item item;
  item.input = input;
  item.status = std::move(status);
  return item;
}

// The inputs of a survey that the second walk has met.
class Taken {
 public:
  explicit Taken(const Survey& survey) : inputs_(survey.inputs), taken_(survey.inputs.size(), false) {}

  // True the first time an input of the survey is met.
  bool First(std::uint64_t hash) {
    auto it = std::lower_bound(inputs_.begin(), inputs_.end(), hash);
    for (; it != inputs_.end() && *it == hash; ++it) {
      const auto index = static_cast<std::size_t>(it - inputs_.begin());
      if (!taken_[index]) {
        taken_[index] = true;
        return true;
      }
    }
    return false;
  }

  // True for an input the survey did not see at all.
  bool Unknown(std::uint64_t hash) const { return !std::binary_search(inputs_.begin(), inputs_.end(), hash); }

 private:
  const std::vector<std::uint64_t>& inputs_;
  std::vector<bool> taken_;
};

// The second walk through one pack: each member the survey kept, an input
// with its bytes lent until the worker gives them back.
void TakePack(const Options& options, const std::string& name, std::size_t relative, const PlanBuilder& builder,
              Taken& taken, const std::function<void(Item&&)>& take) {
  pack::Loan loan;
  const auto member = [&](pack::Member& found) {
    Item item;
    item.input = name + "/" + found.name;
    item.archive = name;
    const bool refused = !found.status.empty();
    if (!taken.First(InputHash(InputKey(item.input, name.size()), refused))) return;
    if (refused) {
      item.status = std::move(found.status);
      item.skipped = found.nested;
      take(std::move(item));
      return;
    }
    builder.NameOutputs(item, relative, name.size());
    if (found.held) {
      item.member = std::move(found.held);
      take(std::move(item));
      return;
    }
    item.member = loan.Lend(*found.data);
    take(std::move(item));
    loan.Wait();
  };
  // A damage the survey did not see (in a member's bytes, which it does not
  // read) is told all the same.
  const auto damaged = [&](std::string&& status) {
    const std::uint64_t hash = InputHash(Key(name), true);
    if (taken.First(hash) || taken.Unknown(hash)) take(Failed(name, std::move(status)));
  };
  pack::ReadPack(name, options.all, true, member, damaged);
}

}  // namespace

void WalkSources(const Options& options, const Survey& survey, const std::function<void(Item&&)>& take) {
  Taken taken(survey);
  Plan names;  // for the BMP names only
  PlanBuilder builder(options, names);
  Walker walker(
      options,
      [&](const std::string& input, std::size_t relative, bool) {
        if (!taken.First(InputHash(Key(input), false))) return;
        Item item;
        item.input = input;
        builder.NameOutputs(item, relative);
        take(std::move(item));
      },
      [&](const std::string& folder, std::string&& status) {
        if (!taken.First(InputHash(Key(folder), true))) return;
        take(Failed(folder, std::move(status)));
      },
      [&](const std::string& pack, std::size_t relative) { TakePack(options, pack, relative, builder, taken, take); });
  for (const std::string& source : options.sources) walker.Source(source);
}

}  // namespace atloconv::batch
