/*
 * Builds the names of a batch's outputs and finds the clashes among them. NameKey and MemberKey
 * reduce names to comparable keys; the checks sort hashes of those keys and rebuild the strings
 * only where hashes meet, which keeps memory small for long lists. CheckNames runs a Checker,
 * whose steps share the caller's drop flags: repeated inputs go first, then shared outputs are
 * looked for, then inputs that are outputs themselves.
 */
#include "batch/Names.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "batch/Walk.h"
#include "batch/pack/PackName.h"
#include "common/BmpName.h"

namespace atloconv::batch {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
#endif

std::string Quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text += '"';
  text.append(name);
  text += '"';
  return text;
}

// The indices of the names in the order of their keys' hashes, the first
// of equal hashes first.
struct Keyed {
  // Equal hashes only suggest equal keys; the strings decide.
  std::uint64_t hash;
  std::size_t index;
};
using KeyOf = std::function<std::string(std::size_t)>;

std::vector<Keyed> HashedKeys(std::size_t count, const KeyOf& key, KeyHash hash) {
  std::vector<Keyed> keyed;
  keyed.reserve(count);
  // Each key lives only until it is hashed; only the hash and the index stay.
  for (std::size_t i = 0; i < count; ++i) keyed.push_back({hash(key(i)), i});
  // std::sort is not stable, so the index breaks ties and keeps each run in input order.
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return a.hash != b.hash ? a.hash < b.hash : a.index < b.index; });
  return keyed;
}

// Calls `equal(first, again)` for each index of the run [begin, end) of
// equal hashes whose key equals an earlier one's, until it returns false.
bool ForEqualInRun(const std::vector<Keyed>& keyed, std::size_t begin, std::size_t end, const KeyOf& key,
                   const std::function<bool(std::size_t, std::size_t)>& equal) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  // The keys are made again here, for this run alone.
  for (std::size_t k = begin; k < end; ++k) keys.emplace_back(key(keyed[k].index), keyed[k].index);
  // Stable, so among equal keys the lowest index comes first and is the one kept. Keys A, B, A at
  // indices 2, 5, 7 become A2, A7, B5, and `equal` is called once, with 2 and 7.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t first = 0;
  for (std::size_t k = 1; k < keys.size(); ++k) {
    if (keys[k].first != keys[first].first) {
      first = k;
    } else if (!equal(keys[first].second, keys[k].second)) {
      return false;
    }
  }
  return true;
}

// ForEqualInRun over every run of `keyed`; false when `equal` stopped it.
bool ForEqual(const std::vector<Keyed>& keyed, const KeyOf& key,
              const std::function<bool(std::size_t, std::size_t)>& equal) {
  for (std::size_t run = 0; run < keyed.size();) {
    std::size_t end = run + 1;
    while (end < keyed.size() && keyed[end].hash == keyed[run].hash) ++end;
    // A hash that occurs once cannot belong to a repeated key, so its key is not rebuilt.
    if (end - run > 1 && !ForEqualInRun(keyed, run, end, key, equal)) return false;
    run = end;
  }
  return true;
}

class Checker {
 public:
  Checker(const NameList& names, std::vector<bool>& drop, KeyHash hash) : names_(names), drop_(drop), hash_(hash) {}

  std::string Run() {
    drop_.assign(names_.size(), false);
    // Must come before the outputs are keyed: an input reached twice would otherwise clash with
    // itself over its output name.
    DropRepeats();
    const std::vector<Keyed> outputs = HashedKeys(
        names_.size(), [&](std::size_t i) { return OutputKey(i); }, hash_);
    std::string error = SharedOutput(outputs);
    if (error.empty()) error = InputsThatAreOutputs(outputs);
    return error;
  }

 private:
  bool Kept(std::size_t i) const { return !drop_[i] && names_.HasOutput(i); }

  // The key of a kept input's output of this kind; a name no output has
  // for the others.
  std::string OutputKey(std::size_t i) const {
    if (Kept(i)) return NameKey(names_.Output(i, kind_));
    // The NUL cannot occur in a file name and the index differs for each input, so these
    // placeholders match no output and not each other.
    std::string none(1, '\0');
    none += std::to_string(i);
    return none;
  }

  void DropRepeats() {
    const KeyOf input_key = [&](std::size_t i) { return names_.Key(i); };
    const auto keyed = HashedKeys(names_.size(), input_key, hash_);
    ForEqual(keyed, input_key, [&](std::size_t, std::size_t again) {
      // Returning true goes on to the next repeat, so the whole list is marked in one pass.
      drop_[again] = !names_.AlwaysTold(again);
      return true;
    });
  }

  std::string SharedOutput(const std::vector<Keyed>& outputs) const {
    std::string error;
    ForEqual(
        outputs, [&](std::size_t i) { return OutputKey(i); },
        [&](std::size_t first, std::size_t again) {
          // The first clash found fills the message, and returning false ends the search.
          error = Quoted(names_.Input(first));
          error += " and ";
          error += Quoted(names_.Input(again));
          error += " would both be written to ";
          error += Quoted(names_.Output(again, kind_));
          return false;
        });
    return error;
  }

  // The kept input whose BMP is named `key` (hash `hash`), if any.
  std::optional<std::size_t> OutputNamed(const std::vector<Keyed>& outputs, const std::string& key) const {
    const std::uint64_t hash = hash_(key);
    // Works because the list is sorted by hash before index.
    auto it = std::lower_bound(outputs.begin(), outputs.end(), hash,
                               [](const Keyed& k, std::uint64_t h) { return k.hash < h; });
    for (; it != outputs.end() && it->hash == hash; ++it) {
      // The flags may have changed since the list was built, so Kept is asked again; the rebuilt
      // key then rules out a mere hash collision.
      if (Kept(it->index) && NameKey(names_.Output(it->index, kind_)) == key) return it->index;
    }
    return std::nullopt;
  }

  // An output of this batch is no input of it: found in a folder it is
  // left out; named on the command line it is an error.
  std::string InputsThatAreOutputs(const std::vector<Keyed>& outputs) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (drop_[i]) continue;
      const auto owner = OutputNamed(outputs, names_.Key(i));
      if (!owner) continue;
      if (names_.Named(i)) {
        std::string error = Quoted(names_.Input(i));
        error += " is the ";
        error += names_.KindName(kind_);
        error += " of ";
        error += Quoted(names_.Input(*owner));
        return error;
      }
      drop_[i] = true;
    }
    return {};
  }

  const NameList& names_;
  std::vector<bool>& drop_;
  KeyHash hash_;
  std::size_t kind_ = 0;  // the kind of output being checked
};

}  // namespace

std::string NameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  std::size_t start = 0;
  // Keeps "/a" apart from "a"; without it an absolute and a relative name would share a key.
  if (!name.empty() && IsSeparator(name.front())) key += kSeparator;
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      // Adds a separator only between components, so "./a//b/." becomes "a/b" and "/a/" becomes
      // "/a" on POSIX.
      if (!key.empty() && key.back() != kSeparator) key += kSeparator;
      key.append(part);
    }
    start = end + 1;
  }
#ifdef _WIN32
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#endif
  return key;
}

// Different keys may share a value; the checks compare the keys themselves then, so a collision
// costs time but not a wrong answer.
std::uint64_t HashKey(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

std::string MemberKey(std::string_view input, std::size_t pack) {
  std::string key = NameKey(input.substr(0, pack));
  // A NUL in place of the separator keeps a member apart from a file of the same path in a real
  // folder called PACK.ZIP. The member's path after it is taken byte for byte, with no change of
  // case or separators.
  key += '\0';
  key.append(input.substr(std::min(pack + 1, input.size())));
  return key;
}

std::string OutputName(std::string_view input, std::size_t relative, const OutputRule& rule, std::size_t pack,
                       std::size_t kind) {
  // A kind past the end of the list, as with an empty list, gets the BMP suffix.
  const std::string_view suffix = kind < rule.suffixes.size() ? rule.suffixes[kind] : common::kBmpSuffix;
  std::string base;
  if (pack != 0 && pack <= input.size()) {
    const std::string_view name = input.substr(0, pack);
    // With no separator find_last_of gives npos, and adding 1 wraps it to 0, the start of the
    // name.
    const std::size_t leaf = name.find_last_of("/\\") + 1;
    // For "PACK.ZIP/IN/A.AT" `pack` is 8; an extension length of 4 leaves "PACK", and the rest
    // from offset 8 follows.
    base.append(name.substr(0, pack - pack::PackExtension(name.substr(leaf))));
    base.append(input.substr(pack));
    // `input` now views `base`, which is declared outside this block so that it lives until the
    // return.
    input = base;
  }
  if (!rule.destination) return common::OutputNameOf(input, suffix);
  // The clamp keeps substr from throwing when `relative` lies past the end of a shortened name.
  return common::OutputNameOf(JoinName(*rule.destination, input.substr(std::min(relative, input.size()))), suffix);
}

std::string CheckNames(const NameList& names, std::vector<bool>& drop, KeyHash hash) {
  return Checker(names, drop, hash).Run();
}

}  // namespace atloconv::batch
