// The command line of atloconv-batch.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace atloconv::batch {

// How finished BMPs are made durable before they replace their names.
enum class SyncMethod {
  kFileSystem,  // one syncfs per file system for each gathered group
  kFiles,       // the group's files synced side by side, one thread each
  kEach,        // each file synced before its own rename, as atloconv does
};

// What each input is written as.
enum class OutputFormat {
  kBmp,   // its BMP, as atloconv writes it
  kPng,   // a PNG of the same pixels
  kBoth,  // both, the BMP first
};

struct Options {
  std::vector<std::string> sources;   // files and folders, as given (UTF-8)
  std::optional<std::string> output;  // -o: the folder the BMPs go under
  std::optional<std::string> report;  // --report: the JSON Lines file
  unsigned jobs = 0;                  // -j; 0: the usable cores
  std::uint64_t memory = 0;           // --memory in bytes; 0: the default share
  SyncMethod sync = SyncMethod::kFileSystem;
  OutputFormat format = OutputFormat::kBmp;  // --format
  int png_level = atlo::PNG_LEVEL_DEFAULT;   // --png-level
  bool all = false;                          // every regular file, not only names ending in .at
  bool follow = false;                       // follow links met inside folders
  bool force = false;                        // convert even what is up to date
  bool gallery = false;                      // a page of thumbnails in each output folder
  bool quiet = false;                        // print only the failures
  bool help = false;
  bool version = false;
};

inline bool WritesBmp(const Options& options) { return options.format != OutputFormat::kPng; }
inline bool WritesPng(const Options& options) { return options.format != OutputFormat::kBmp; }

// The most worker threads -j takes.
inline constexpr unsigned kMaxJobs = 256;

// Reads `args` (the program's name not included). Returns the options, or
// sets `error` to the reason the command line is bad and returns nothing.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The help's lines for the options, from the same table the parser reads.
std::string OptionsHelp();

// Reads a size such as "512M", "2G", "1.5GiB" or "1000000" (bytes; K, M, G
// and T are powers of 1024, with or without "iB" or "B"); nothing when it is
// not a size or overflows 64 bits.
std::optional<std::uint64_t> ParseSize(const std::string& text);

}  // namespace atloconv::batch
