// libarchive, loaded when the first pack is met: a run without packs loads
// neither it nor the dozen libraries it needs (most of a small run's start).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace atloconv::batch::pack {

// The library's calls that the pack reader makes, by their own names.
#define ATLO_ARCHIVE_CALLS(X)          \
  X(archive_read_new)                  \
  X(archive_read_free)                 \
  X(archive_error_string)              \
  X(archive_read_support_filter_gzip)  \
  X(archive_read_support_filter_bzip2) \
  X(archive_read_support_filter_xz)    \
  X(archive_read_support_filter_zstd)  \
  X(archive_read_support_format_zip)   \
  X(archive_read_support_format_tar)   \
  X(archive_read_support_format_7zip)  \
  X(archive_read_open_filename)        \
  X(archive_read_next_header)          \
  X(archive_read_data)                 \
  X(archive_entry_pathname_utf8)       \
  X(archive_entry_pathname)            \
  X(archive_entry_filetype)            \
  X(archive_entry_hardlink)            \
  X(archive_entry_is_encrypted)        \
  X(archive_entry_size_is_set)         \
  X(archive_entry_size)

struct ArchiveCalls {
// A member's name cannot be in parentheses.
#define ATLO_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  ATLO_ARCHIVE_CALLS(ATLO_ARCHIVE_MEMBER)
#undef ATLO_ARCHIVE_MEMBER
};

// The calls, loaded on the first call (once, whichever thread asks); null,
// with `why` set to the reason, when the library cannot be loaded or lacks
// one of them.
const ArchiveCalls* ArchiveLibrary(std::string& why) noexcept;

}  // namespace atloconv::batch::pack
