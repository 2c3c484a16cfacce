#include "batch/Plan.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

namespace atloconv::batch {

namespace fs = std::filesystem;

namespace {

// Names are UTF-8 text (on POSIX the system's bytes, unchanged).
fs::path ToPath(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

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
std::uint64_t InputHash(std::string_view input, bool unreadable) {
  std::string key = Key(input);
  if (unreadable) key += std::string("\0folder", 7);
  return std::hash<std::string>{}(key);
}

}  // namespace

std::string Plan::OutputOf(std::string_view input, std::uint32_t relative) const {
  if (!destination_) return std::string(input) + ".BMP";
  return FromPath(ToPath(*destination_) / ToPath(input.substr(relative))) + ".BMP";
}

Item Plan::At(std::size_t i) const {
  Item item;
  item.input = std::string(Input(i));
  if (const auto unreadable = unreadable_.find(i); unreadable != unreadable_.end()) {
    item.status = unreadable->second;
    return item;
  }
  item.output = OutputOf(item.input, entries_[i].relative);
  return item;
}

// The walk both passes share: `visit(input, relative, named)` for each
// input, `unreadable(folder, status)` for each folder that cannot be read.
class Walker {
 public:
  using Visit = std::function<void(const std::string&, std::size_t, bool)>;
  using Unreadable = std::function<void(const std::string&, std::string&&)>;

  Walker(const Options& options, Visit visit, Unreadable unreadable)
      : options_(options), visit_(std::move(visit)), unreadable_(std::move(unreadable)) {}

  void Source(const std::string& source) {
    std::error_code error;
    const fs::path path = ToPath(source);
    if (!fs::is_directory(path, error)) {
      const std::string leaf = FromPath(path.filename());
      visit_(source, source.size() - leaf.size(), true);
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
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::path path = it->path();
      const std::string leaf = FromPath(path.filename());
      if (IsTemporary(leaf)) continue;
      std::error_code kind_error;
      fs::file_status status = fs::symlink_status(path, kind_error);
      if (kind_error) continue;
      if (fs::is_symlink(status)) {
        if (!options_.follow) continue;
        status = fs::status(path, kind_error);
        if (kind_error) continue;  // a link that leads nowhere
      }
      if (fs::is_directory(status)) {
        Folder(path, relative, ancestors);
      } else if (fs::is_regular_file(status) && (options_.all || EndsWithAt(leaf))) {
        visit_(FromPath(path), relative, false);
      }
    }
    if (error) unreadable_(FromPath(folder), CannotOpenFolder(FromPath(folder), error));
    ancestors.resize(depth);
  }

  const Options& options_;
  Visit visit_;
  Unreadable unreadable_;
};

class PlanBuilder {
 public:
  PlanBuilder(const Options& options, Plan& plan) : plan_(plan) { plan_.destination_ = options.output; }

  void Input(const std::string& input, std::size_t relative, bool named) { Add(input, relative, named); }

  std::string OutputOf(std::string_view input, std::size_t relative) const {
    return plan_.OutputOf(input, static_cast<std::uint32_t>(std::min(relative, input.size())));
  }

  void Unreadable(const std::string& folder, std::string&& status) {
    plan_.unreadable_[plan_.entries_.size()] = std::move(status);
    Add(folder, 0, false);
  }

  // The hashes of the kept inputs, sorted.
  std::vector<std::uint64_t> Hashes() const {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(plan_.entries_.size());
    for (std::size_t i = 0; i < plan_.entries_.size(); ++i) {
      hashes.push_back(InputHash(plan_.Input(i), plan_.unreadable_.contains(i)));
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
  }

  // Drops what SurveySources's rules drop, or sets the plan's error.
  void Check() {
    const std::size_t count = plan_.entries_.size();
    std::vector<bool> drop(count, false);
    // The same input twice: the first stays.
    {
      const auto keyed = HashedKeys(count, [&](std::size_t i) { return Key(plan_.Input(i)); });
      ForEqual(
          keyed, [&](std::size_t i) { return Key(plan_.Input(i)); },
          [&](std::size_t first, std::size_t again) {
            (void)first;
            drop[again] = true;
            return true;
          });
    }
    // Two inputs, one BMP.
    const auto output_key = [&](std::size_t i) {
      return Key(plan_.OutputOf(plan_.Input(i), plan_.entries_[i].relative));
    };
    const auto outputs = HashedKeys(count, [&](std::size_t i) {
      if (!drop[i] && !plan_.unreadable_.contains(i)) return output_key(i);
      std::string none(1, '\0');  // no name has it: no BMP to share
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
      plan_.error += Quoted(plan_.OutputOf(plan_.Input(again), plan_.entries_[again].relative));
      return false;
    });
    if (shared) return;
    // A BMP of this batch is no input of it: found in a folder it is left
    // out; named on the command line it is an error.
    for (std::size_t i = 0; i < count; ++i) {
      if (drop[i]) continue;
      const std::string key = Key(plan_.Input(i));
      const std::uint64_t hash = std::hash<std::string>{}(key);
      auto it = std::lower_bound(outputs.begin(), outputs.end(), hash,
                                 [](const Keyed& k, std::uint64_t h) { return k.hash < h; });
      for (; it != outputs.end() && it->hash == hash; ++it) {
        if (drop[it->index] || plan_.unreadable_.contains(it->index) || output_key(it->index) != key) continue;
        if (named_[i]) {
          plan_.error = Quoted(plan_.Input(i));
          plan_.error += " is the BMP of ";
          plan_.error += Quoted(plan_.Input(it->index));
          return;
        }
        drop[i] = true;
        break;
      }
    }
    Compact(drop);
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

  void Add(const std::string& input, std::size_t relative, bool named) {
    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (input.size() > kMax) return;  // no system has such names
    Plan::Entry entry;
    entry.name = plan_.names_.size();
    entry.size = static_cast<std::uint32_t>(input.size());
    entry.relative = static_cast<std::uint32_t>(std::min(relative, input.size()));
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
      [&](const std::string& folder, std::string&& status) { builder.Unreadable(folder, std::move(status)); });
  for (const std::string& source : options.sources) walker.Source(source);
  builder.Check();
  survey.error = plan.error;
  survey.count = plan.size();
  if (survey.error.empty()) survey.inputs = builder.Hashes();
  return survey;
}

void WalkSources(const Options& options, const Survey& survey, const std::function<void(Item&&)>& take) {
  std::vector<bool> taken(survey.inputs.size(), false);
  // True the first time an input of the survey is met.
  const auto first_time = [&](std::uint64_t hash) {
    auto it = std::lower_bound(survey.inputs.begin(), survey.inputs.end(), hash);
    for (; it != survey.inputs.end() && *it == hash; ++it) {
      const auto index = static_cast<std::size_t>(it - survey.inputs.begin());
      if (!taken[index]) {
        taken[index] = true;
        return true;
      }
    }
    return false;
  };
  Plan names;  // for the BMP names only
  PlanBuilder builder(options, names);
  Walker walker(
      options,
      [&](const std::string& input, std::size_t relative, bool) {
        if (!first_time(InputHash(input, false))) return;
        Item item;
        item.input = input;
        item.output = builder.OutputOf(input, relative);
        take(std::move(item));
      },
      [&](const std::string& folder, std::string&& status) {
        if (!first_time(InputHash(folder, true))) return;
        take(Item{folder, {}, std::move(status)});
      });
  for (const std::string& source : options.sources) walker.Source(source);
}

}  // namespace atloconv::batch
