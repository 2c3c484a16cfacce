// The packs through libarchive.
#include "batch/pack/PackReader.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "batch/pack/ArchiveLibrary.h"
#include "batch/pack/MemberRules.h"

namespace atloconv::batch::pack {

namespace {

// Big reads: the archive's file is read a block at a time, never per member.
constexpr std::size_t kBlockSize = std::size_t{1} << 16;
// A member's first bytes stay readable again, so that its header can be
// looked at before the load reads it from the start.
constexpr std::size_t kReplayBytes = std::size_t{1} << 16;
// Headers in a row that the archive may ask to read again before it counts
// as damaged.
constexpr int kMaxRetries = 16;

// The library's calls, which ReadPack has loaded before anything here runs.
const ArchiveCalls& Lib() noexcept {
  static const ArchiveCalls* const calls = [] {
    std::string why;
    return ArchiveLibrary(why);
  }();
  return *calls;
}

struct ArchiveCloser {
  void operator()(archive* handle) const noexcept { Lib().archive_read_free(handle); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

// The library's text without its own final full stop (the messages add one).
std::string ReasonOf(archive* handle) {
  const char* text = Lib().archive_error_string(handle);
  std::string reason = text != nullptr && *text != '\0' ? text : "the archive is damaged";
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
  return reason;
}

Archive OpenArchive(const std::string& pack) {
  Archive handle(Lib().archive_read_new());
  if (!handle) throw std::bad_alloc();
  archive* a = handle.get();
  // The formats and filters of the packs this program names (PackName.h),
  // all built in: none runs another program.
  Lib().archive_read_support_filter_gzip(a);
  Lib().archive_read_support_filter_bzip2(a);
  Lib().archive_read_support_filter_xz(a);
  Lib().archive_read_support_filter_zstd(a);
  Lib().archive_read_support_format_zip(a);
  Lib().archive_read_support_format_tar(a);
  Lib().archive_read_support_format_7zip(a);
  if (Lib().archive_read_open_filename(a, pack.c_str(), kBlockSize) != ARCHIVE_OK) {
    throw atlo::FileError("open", pack, ReasonOf(a));
  }
  return handle;
}

// A small member's bytes, read whole while the pack was walked, or the
// failure of that read, thrown when the load reads it.
class HeldMember final : public atlo::ReadSource {
 public:
  HeldMember(std::vector<std::uint8_t> bytes, std::string name, std::string failure)
      : bytes_(std::move(bytes)), name_(std::move(name)), failure_(std::move(failure)) {}

  void Open() override {
    if (!failure_.empty()) throw atlo::FileError("read", name_, failure_);
    position_ = 0;
  }
  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - position_);
    if (n != 0) std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::uint64_t Length() override { return bytes_.size(); }
  void Close() override {}

 private:
  std::vector<std::uint8_t> bytes_;
  std::string name_;
  std::string failure_;
  std::size_t position_ = 0;
};

// A member's bytes as the loader reads them. The first kReplayBytes are
// kept, so that Open after Close starts again from the first byte as long
// as the read has not gone past them.
class MemberSource final : public atlo::ReadSource {
 public:
  MemberSource(archive* handle, std::string name, std::int64_t declared)
      : archive_(handle), name_(std::move(name)), declared_(declared) {}

  void Open() override {
    if (consumed_ > buffer_.size() || replaced_)
      throw atlo::FileError("read", name_, "the member cannot be read twice");
    position_ = 0;
  }

  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override {
    if (position_ == filled_ && !ended_) Fill();
    const std::size_t n = std::min(size, filled_ - position_);
    if (n != 0) std::memcpy(data, buffer_.data() + position_, n);
    position_ += n;
    return n;
  }

  std::uint64_t Length() override { return declared_ >= 0 ? static_cast<std::uint64_t>(declared_) : 0; }
  void Close() override {}

  // The whole member, when its header says it fits the first buffer, as a
  // source of its own that needs the archive no more; null otherwise.
  std::shared_ptr<atlo::ReadSource> Hold() {
    if (declared_ < 0 || static_cast<std::uint64_t>(declared_) >= kReplayBytes) return nullptr;
    std::string failure;
    try {
      Fill();
    } catch (const atlo::FileError&) {
      failure = failure_;
    }
    buffer_.resize(filled_);
    return std::make_shared<HeldMember>(std::move(buffer_), name_, std::move(failure));
  }

 private:
  [[noreturn]] void Fail(std::string reason) {
    failure_ = std::move(reason);
    throw atlo::FileError("read", name_, failure_);
  }

  // Refills the buffer from the archive, as far as it holds or the member
  // ends; the declared size is checked against what the archive gives.
  void Fill() {
    if (buffer_.empty()) {
      buffer_.resize(declared_ >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(declared_) + 1, kReplayBytes)
                                    : kReplayBytes);
    } else {
      replaced_ = true;
    }
    filled_ = 0;
    position_ = 0;
    while (filled_ < buffer_.size()) {
      const la_ssize_t got = Lib().archive_read_data(archive_, buffer_.data() + filled_, buffer_.size() - filled_);
      if (got < 0) Fail(ReasonOf(archive_));
      if (got == 0) {
        ended_ = true;
        break;
      }
      filled_ += static_cast<std::size_t>(got);
      consumed_ += static_cast<std::uint64_t>(got);
    }
    CheckSize();
  }

  void CheckSize() {
    if (declared_ < 0) return;
    const auto declared = static_cast<std::uint64_t>(declared_);
    if (consumed_ > declared) Fail("the member holds more bytes than its header says");
    if (ended_ && consumed_ < declared) Fail("the member holds fewer bytes than its header says");
  }

  archive* archive_;
  std::string name_;
  std::int64_t declared_;  // -1: the header gives no size
  std::vector<std::uint8_t> buffer_;
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  std::uint64_t consumed_ = 0;  // bytes taken from the archive
  bool ended_ = false;
  bool replaced_ = false;  // the buffer no longer starts at the first byte
  std::string failure_;    // the reason of the last failure
};

// The member's name as the archive gives it, UTF-8 where the archive says.
const char* NameOf(archive_entry* entry) {
  const char* name = Lib().archive_entry_pathname_utf8(entry);
  return name != nullptr ? name : Lib().archive_entry_pathname(entry);
}

class PackWalk {
 public:
  PackWalk(const std::string& pack, bool all, bool with_data) : pack_(pack), rules_(pack, all), with_data_(with_data) {}

  // Gives the members to `member`; false (with `damage` set) when the
  // archive failed before its end.
  bool Walk(archive* a, const std::function<void(Member&)>& member, std::string& damage) {
    for (int retries = 0;;) {
      archive_entry* entry = nullptr;
      const int status = Lib().archive_read_next_header(a, &entry);
      if (status == ARCHIVE_EOF) return true;
      // The archive may be read on (a header it took for another's, say)
      // until it has retried too often.
      if (status == ARCHIVE_RETRY && ++retries <= kMaxRetries) continue;
      if (status == ARCHIVE_FATAL || status == ARCHIVE_RETRY) {
        damage = atlo::FileError("read", pack_, ReasonOf(a)).what();
        return false;
      }
      retries = 0;
      Member found;
      if (!rules_.Judge(Facts(entry), found)) continue;
      if (status == ARCHIVE_FAILED) {
        // This member cannot be read; the archive goes on after it.
        if (found.status.empty()) found.status = atlo::FileError("read", pack_ + "/" + found.name, ReasonOf(a)).what();
        found.nested = false;
        member(found);
        continue;
      }
      Give(a, entry, found, member);
    }
  }

 private:
  // Gives an input (with its bytes when asked) or a refused member.
  void Give(archive* a, archive_entry* entry, Member& found, const std::function<void(Member&)>& member) const {
    std::optional<MemberSource> source;
    if (found.status.empty() && with_data_) {
      source.emplace(a, pack_ + "/" + found.name,
                     Lib().archive_entry_size_is_set(entry) ? Lib().archive_entry_size(entry) : -1);
      found.held = source->Hold();
      if (!found.held) found.data = &*source;
    }
    member(found);
  }

  static EntryFacts Facts(archive_entry* entry) {
    EntryFacts facts;
    facts.name = NameOf(entry);
    const auto type = Lib().archive_entry_filetype(entry);
    facts.folder = type == AE_IFDIR;
    facts.regular = type == AE_IFREG;
    facts.link = type == AE_IFLNK;
    facts.hard_link = Lib().archive_entry_hardlink(entry) != nullptr;
    facts.encrypted = Lib().archive_entry_is_encrypted(entry) != 0;
    return facts;
  }

  const std::string& pack_;
  MemberRules rules_;
  bool with_data_;
};

}  // namespace

void ReadPack(const std::string& pack, bool all, bool with_data, const std::function<void(Member&)>& member,
              const std::function<void(std::string&&)>& damaged) {
  std::string damage;
  try {
    std::string why;
    if (ArchiveLibrary(why) == nullptr) throw atlo::FileError("read", pack, why);
    const Archive handle = OpenArchive(pack);
    PackWalk walk(pack, all, with_data);
    if (walk.Walk(handle.get(), member, damage)) return;
  } catch (const atlo::FileError& error) {
    damage = error.what();
  }
  damaged(std::move(damage));
}

bool PacksSupported() noexcept { return true; }

}  // namespace atloconv::batch::pack
