#include "batch/Plan.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>

#include "batch/Names.h"
#include "batch/Walk.h"
#include "batch/pack/Loan.h"
#include "batch/pack/PackName.h"
#include "batch/pack/PackReader.h"
#include "common/BmpName.h"

namespace atloconv::batch {

namespace {

std::uint64_t HashOf(std::string_view name) { return HashKey(NameKey(name)); }

// Where the outputs of `options` go and what they are called.
OutputRule RuleOf(const Options& options) {
  OutputRule rule;
  rule.destination = options.output;
  if (WritesBmp(options)) rule.suffixes.push_back(common::kBmpSuffix);
  if (WritesPng(options)) rule.suffixes.push_back(common::kPngSuffix);
  return rule;
}

// Fills in the output names of `item`, whose input is set.
void NameOutputs(Item& item, const OutputRule& rule, std::size_t relative, std::size_t pack = 0) {
  item.output = OutputName(item.input, relative, rule, pack, 0);
  if (rule.suffixes.size() > 1) item.png_output = OutputName(item.input, relative, rule, pack, 1);
}

// The survey's names, kept compact (a few bytes beside each name) until the
// checks are made.
class SurveyList final : public NameList {
 public:
  explicit SurveyList(const OutputRule& rule) : rule_(rule) {}

  std::size_t size() const override { return entries_.size(); }
  std::string_view Input(std::size_t i) const override { return {names_.data() + entries_[i].name, entries_[i].size}; }
  bool HasOutput(std::size_t i) const override { return !entries_[i].failed; }
  std::string Output(std::size_t i, std::size_t kind) const override {
    return OutputName(Input(i), entries_[i].relative, rule_, entries_[i].pack, kind);
  }
  std::size_t kinds() const override { return rule_.suffixes.size(); }
  std::string_view KindName(std::size_t kind) const override { return rule_.suffixes[kind].substr(1); }
  bool Named(std::size_t i) const override { return entries_[i].named; }
  std::string Key(std::size_t i) const override {
    return entries_[i].pack != 0 ? MemberKey(Input(i), entries_[i].pack) : NameKey(Input(i));
  }
  bool AlwaysTold(std::size_t i) const override { return entries_[i].pack != 0 && entries_[i].failed; }

  // `input`, whose path below its SOURCE starts after `relative` bytes and,
  // for a member of a pack, whose pack's name ends after `pack` bytes.
  void Add(const std::string& input, std::size_t relative, bool named, bool failed, std::size_t pack = 0) {
    if (input.size() > std::numeric_limits<std::uint32_t>::max()) return;  // no system has such names
    Entry entry;
    entry.name = names_.size();
    entry.size = static_cast<std::uint32_t>(input.size());
    entry.relative = static_cast<std::uint32_t>(std::min(relative, input.size()));
    entry.pack = static_cast<std::uint32_t>(std::min(pack, input.size()));
    entry.named = named;
    entry.failed = failed;
    names_ += input;
    entries_.push_back(entry);
  }

  // The sorted hashes of the keys of the names not dropped.
  std::vector<std::uint64_t> Hashes(const std::vector<bool>& drop) const {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!drop[i]) hashes.push_back(HashKey(Key(i)));
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
  }

 private:
  struct Entry {
    std::size_t name = 0;        // where the input's name starts in names_
    std::uint32_t size = 0;      // its length
    std::uint32_t relative = 0;  // where its path below its SOURCE (or its file name) starts
    std::uint32_t pack = 0;      // a pack's member: where the pack's name ends (0 for a file)
    bool named = false;          // a SOURCE itself
    bool failed = false;         // a failure of the walk, or a refused member
  };

  const OutputRule& rule_;
  std::string names_;
  std::vector<Entry> entries_;
};

class SurveyWalk final : public SourceWalk {
 public:
  SurveyWalk(const Options& options, SurveyList& list)
      : SourceWalk(options.follow, options.gallery), all_(options.all), list_(list) {}

  std::vector<std::uint64_t> Folders() {
    std::sort(folders_.begin(), folders_.end());
    return std::move(folders_);
  }
  std::size_t folder_failures() const noexcept { return folder_failures_; }

 protected:
  void NamedInput(const std::string& name, std::size_t relative, const os::FileIdentity& identity) override {
    if (FirstTime(identity)) list_.Add(name, relative, true, false);
  }

  void Entry(os::FolderReader& folder, const std::string& name, const std::string& leaf, os::EntryKind hint,
             std::size_t relative) override {
    const bool pack = pack::PackExtension(leaf) != 0;
    // What the folder tells without a look is enough to leave most entries.
    if (hint == os::EntryKind::kOther || (hint == os::EntryKind::kLink && !follow()) ||
        (hint == os::EntryKind::kFile && !pack && !IsInputName(leaf, all_))) {
      return;
    }
    os::EntryKind kind = os::EntryKind::kUnknown;
    os::FileIdentity identity;
    if (const int error = folder.Examine(leaf, follow(), kind, identity); error != 0) {
      // A link that leads nowhere is nothing to convert.
      if (!(hint == os::EntryKind::kLink && error == ENOENT)) Failed(name, "open", error, false);
      return;
    }
    if (kind == os::EntryKind::kFolder) {
      folders_.push_back(HashOf(name));
      Descend(folder, name, leaf, relative);
    } else if (kind == os::EntryKind::kFile && pack) {
      Pack(name, relative);
    } else if (kind == os::EntryKind::kFile && IsInputName(leaf, all_) && FirstTime(identity)) {
      list_.Add(name, relative, false, false);
    }
  }

  void Pack(const std::string& name, std::size_t relative) override {
    folders_.push_back(HashOf(name));
    pack::ReadPack(
        name, all_, false,
        [&](pack::Member& member) {
          list_.Add(name + "/" + member.name, relative, false, !member.status.empty(), name.size());
        },
        [&](std::string&&) { list_.Add(name, 0, false, true); });
  }

  void Failed(const std::string& name, const char* operation, int error, bool folder) override {
    (void)operation;
    (void)error;
    if (!folder) {
      list_.Add(name, 0, false, true);
    } else {
      // Counted once, whether it could not be opened or not be read on.
      folders_.push_back(HashOf(name));
      ++folder_failures_;
    }
  }

 private:
  // With links followed, a file is an input once, by its identity.
  bool FirstTime(const os::FileIdentity& identity) {
    return !follow() || !identity.known || files_.insert(identity).second;
  }

  bool all_;
  SurveyList& list_;
  std::vector<std::uint64_t> folders_;
  std::size_t folder_failures_ = 0;
  std::set<os::FileIdentity> files_;
};

// The survey's hashes, each taken once.
class Taken {
 public:
  explicit Taken(const std::vector<std::uint64_t>& hashes) : hashes_(hashes), taken_(hashes.size(), false) {}

  bool Contains(std::uint64_t hash) const { return std::binary_search(hashes_.begin(), hashes_.end(), hash); }

  // True the first time a hash of the survey is taken.
  bool Take(std::uint64_t hash) {
    auto it = std::lower_bound(hashes_.begin(), hashes_.end(), hash);
    for (; it != hashes_.end() && *it == hash; ++it) {
      const auto index = static_cast<std::size_t>(it - hashes_.begin());
      if (!taken_[index]) {
        taken_[index] = true;
        return true;
      }
    }
    return false;
  }

 private:
  const std::vector<std::uint64_t>& hashes_;
  std::vector<bool> taken_;
};

class SecondWalk final : public SourceWalk {
 public:
  SecondWalk(const Options& options, const Survey& survey, const std::function<void(Item&&)>& take)
      : SourceWalk(options.follow, options.gallery),
        all_(options.all),
        rule_(RuleOf(options)),
        inputs_(survey.inputs),
        folders_(survey.folders),
        take_(take) {}

 protected:
  void NamedInput(const std::string& name, std::size_t relative, const os::FileIdentity& identity) override {
    if (!inputs_.Take(HashOf(name))) return;
    Item item;
    item.input = name;
    NameOutputs(item, rule_, relative);
    item.identity = identity;
    item.follow = true;
    take_(std::move(item));
  }

  void Entry(os::FolderReader& folder, const std::string& name, const std::string& leaf, os::EntryKind hint,
             std::size_t relative) override {
    const std::uint64_t hash = HashOf(name);
    if (inputs_.Take(hash)) {
      Item item;
      item.input = name;
      os::EntryKind kind = os::EntryKind::kUnknown;
      if (const int error = folder.Examine(leaf, follow(), kind, item.identity); error != 0) {
        item.failed = "open";
        item.error = error;
      } else {
        NameOutputs(item, rule_, relative);
        item.follow = follow();
      }
      take_(std::move(item));
    } else if (folders_.Contains(hash)) {
      os::EntryKind kind = hint;
      os::FileIdentity identity;
      if (pack::PackExtension(leaf) != 0 && folder.Examine(leaf, follow(), kind, identity) == 0 &&
          kind == os::EntryKind::kFile) {
        Pack(name, relative);
      } else {
        Descend(folder, name, leaf, relative);
      }
    }
  }

  // Each member the survey kept, an input with its bytes lent until the
  // worker gives them back.
  void Pack(const std::string& name, std::size_t relative) override {
    if (!folders_.Contains(HashOf(name))) return;
    pack::Loan loan;
    const auto member = [&](pack::Member& found) {
      Item item;
      item.input = name + "/" + found.name;
      item.archive = name;
      if (!inputs_.Take(HashKey(MemberKey(item.input, name.size())))) return;
      if (!found.status.empty()) {
        item.status = std::move(found.status);
        item.skipped = found.nested;
        take_(std::move(item));
        return;
      }
      NameOutputs(item, rule_, relative, name.size());
      if (found.held) {
        item.member = std::move(found.held);
        take_(std::move(item));
        return;
      }
      item.member = loan.Lend(*found.data);
      take_(std::move(item));
      loan.Wait();
    };
    // A damage the survey did not see (in a member's bytes, which it does
    // not read) is told all the same, once.
    const auto damaged = [&](std::string&& status) {
      (void)inputs_.Take(HashOf(name));
      Item item;
      item.input = name;
      item.status = std::move(status);
      take_(std::move(item));
    };
    pack::ReadPack(name, all_, true, member, damaged);
  }

  void Failed(const std::string& name, const char* operation, int error, bool folder) override {
    (void)folder;
    Item item;
    item.input = name;
    item.failed = operation;
    item.error = error;
    take_(std::move(item));
  }

 private:
  bool all_;
  OutputRule rule_;
  Taken inputs_;
  Taken folders_;
  const std::function<void(Item&&)>& take_;
};

}  // namespace

Survey SurveySources(const Options& options) {
  Survey survey;
  const OutputRule rule = RuleOf(options);
  SurveyList list(rule);
  SurveyWalk walk(options, list);
  for (const std::string& source : options.sources) walk.Source(source);
  std::vector<bool> drop;
  survey.error = CheckNames(list, drop, HashKey);
  if (!survey.error.empty()) return survey;
  survey.inputs = list.Hashes(drop);
  survey.folders = walk.Folders();
  survey.count = survey.inputs.size() + walk.folder_failures();
  return survey;
}

void WalkSources(const Options& options, const Survey& survey, const std::function<void(Item&&)>& take) {
  SecondWalk walk(options, survey, take);
  for (const std::string& source : options.sources) walk.Source(source);
}

}  // namespace atloconv::batch
