/*
 * Turns the command line into an Options value, driven by one table that also produces the help
 * text. ParseOptions walks the arguments and collects each SOURCE; anything that looks like an
 * option goes to ReadOption, which splits it, finds its row and calls that row's setter. A setter
 * checks its value before it stores it, and the first refusal ends the parse with a message in
 * `error`. Sizes take a path of their own: ParseSize separates number and unit, UnitShift reads
 * the unit and Scale multiplies without overflow.
 */
#include "batch/Options.h"

#include <atloconv/AtloImage.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "batch/gallery/Png.h"

namespace atloconv::batch {

namespace {

// One option: its names, its value's name in the help (empty: it takes
// none), its help text (a "\n" starts a line under the first) and what it
// sets. `set` returns false, with `error` set, for a value it refuses.
struct OptionRow {
  // Rows without a short name hold '\0', which FindRow must not match and OptionsHelp replaces
  // with blanks.
  char short_name;  // '\0': none
  std::string_view long_name;
  // Also decides how the option is parsed: when this is empty, ReadOption refuses a joined value
  // and leaves the next argument alone.
  std::string_view value_name;
  std::string_view help;
  // A plain function pointer, so that the table can be constexpr.
  bool (*set)(Options& options, const std::string& value, std::string& error);
};

bool SetJobs(Options& options, const std::string& value, std::string& error) {
  unsigned jobs = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, jobs);
  // from_chars stops at the first character it cannot use, so the test of `ptr` is what refuses
  // "8x". An empty value, a sign or a leading space fails in `ec`, and a number too large for
  // unsigned does too.
  if (ec != std::errc() || ptr != end || jobs == 0 || jobs > kMaxJobs) {
    error = "-j wants a number of threads from 1 to " + std::to_string(kMaxJobs) + ", not \"" + value + "\"";
    return false;
  }
  options.jobs = jobs;
  return true;
}

bool SetOutput(Options& options, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = "-o wants a folder";
    return false;
  }
  options.output = value;
  return true;
}

bool SetMemory(Options& options, const std::string& value, std::string& error) {
  const auto size = ParseSize(value);
  // Zero is tested after scaling, so a fraction below one byte, such as "0.5B", is refused as
  // well.
  if (!size || *size == 0) {
    error = "--memory wants a size such as 512M or 4G, not \"" + value + "\"";
    return false;
  }
  options.memory = *size;
  return true;
}

bool SetReport(Options& options, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = "--report wants a file name";
    return false;
  }
  options.report = value;
  return true;
}

bool SetSync(Options& options, const std::string& value, std::string& error) {
  static constexpr std::array<std::pair<std::string_view, SyncMethod>, 3> kMethods{{
      {"filesystem", SyncMethod::kFileSystem},
      {"files", SyncMethod::kFiles},
      {"each", SyncMethod::kEach},
  }};
  for (const auto& [name, method] : kMethods) {
    // The names are matched exactly, in lower case.
    if (value == name) {
      options.sync = method;
      return true;
    }
  }
  error = "--sync wants filesystem, files or each, not \"" + value + "\"";
  return false;
}

bool SetFormat(Options& options, const std::string& value, std::string& error) {
  static constexpr std::array<std::pair<std::string_view, OutputFormat>, 3> kFormats{{
      {"bmp", OutputFormat::kBmp},
      {"png", OutputFormat::kPng},
      {"both", OutputFormat::kBoth},
  }};
  for (const auto& [name, format] : kFormats) {
    if (value != name) continue;
    // Checked only once the name has matched, so a misspelt format gets the general message below
    // and not the one about PNG support.
    if (format != OutputFormat::kBmp && !atlo::PngSupported()) {
      error = "--format " + value + ": this build of atloconv-batch has no PNG support (it was built without libspng)";
      return false;
    }
    options.format = format;
    return true;
  }
  error = "--format wants bmp, png or both, not \"" + value + "\"";
  return false;
}

bool SetPngLevel(Options& options, const std::string& value, std::string& error) {
  int level = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, level);
  // The type is signed, so "-1" parses and it is the range test that refuses it.
  if (ec != std::errc() || ptr != end || level < 0 || level > atlo::PNG_LEVEL_MAX) {
    error = "--png-level wants a number from 0 to " + std::to_string(atlo::PNG_LEVEL_MAX) + ", not \"" + value + "\"";
    return false;
  }
  options.png_level = level;
  return true;
}

bool SetGallery(Options& options, const std::string& /*value*/, std::string& error) {
  // Refused while the command line is read, before any picture is converted.
  if (!gallery::HavePng()) {
    error = "--gallery: this build of atloconv-batch has no PNG support (it was built without libspng)";
    return false;
  }
  options.gallery = true;
  return true;
}

// A flag's row sets one member to true.
template <bool Options::*Member>
bool SetFlag(Options& options, const std::string& /*value*/, std::string& /*error*/) {
  // The member is a template argument, so each flag gets a function of its own with the signature
  // the table wants.
  options.*Member = true;
  return true;
}

// The command line, in the order --help lists it.
constexpr std::array kOptionRows = {
    OptionRow{'o', "output", "DEST", "write the BMPs under DEST, at their paths in the folders", SetOutput},
    OptionRow{'j', "jobs", "N", "convert N files at once (default: the usable cores)", SetJobs},
    OptionRow{'\0', "memory", "SIZE",
              "memory the pictures may take at once (512M, 4G, ...;\n"
              "default: half the memory the process may use)",
              SetMemory},
    OptionRow{'\0', "all", "", "every regular file in a folder, not only *.at", SetFlag<&Options::all>},
    OptionRow{'\0', "follow", "", "follow links met inside folders", SetFlag<&Options::follow>},
    OptionRow{'\0', "force", "", "convert even what is up to date", SetFlag<&Options::force>},
    OptionRow{'\0', "gallery", "",
              "also an index.html in each output folder that shows\n"
              "its pictures as thumbnails (in .thumbs), with links",
              SetGallery},
    OptionRow{'\0', "report", "FILE", "one JSON object per input in FILE (JSON Lines)", SetReport},
    OptionRow{'\0', "sync", "METHOD",
              "filesystem (default), files or each: how the BMPs are\n"
              "made durable before they replace their names",
              SetSync},
    OptionRow{'\0', "format", "KIND",
              "bmp (default), png or both: what each input is\n"
              "written as; a PNG is named with .PNG as a BMP with .BMP",
              SetFormat},
    OptionRow{'\0', "png-level", "N",
              "PNG compression, 0 (none) and 1 (fastest) to 9\n"
              "(smallest); default: as small as common encoders' default",
              SetPngLevel},
    OptionRow{'q', "quiet", "", "print only the failures", SetFlag<&Options::quiet>},
    OptionRow{'h', "help", "", "print this help", SetFlag<&Options::help>},
    OptionRow{'\0', "version", "", "print the version", SetFlag<&Options::version>},
};

// The row that `name` ("-j" or "--jobs") names, or null.
const OptionRow* FindRow(std::string_view name) {
  for (const OptionRow& row : kOptionRows) {
    // The size test keeps "--" by itself from matching. Long names must match in full: "--job" is
    // not taken for "--jobs".
    const bool by_long = name.size() > 2 && name.substr(0, 2) == "--" && name.substr(2) == row.long_name;
    // A row with no short name is ruled out explicitly, or an argument of '-' and a NUL would
    // match it.
    const bool by_short = name.size() == 2 && name[0] == '-' && row.short_name != '\0' && name[1] == row.short_name;
    if (by_long || by_short) return &row;
  }
  return nullptr;
}

// An option argument split into its name and a value joined to it
// ("-j8", "--jobs=8"), if any.
struct SplitArgument {
  std::string name;
  // Empty but present for "--jobs=", which is not the same as absent: the setter then sees an
  // empty value, and the next argument is not consumed.
  std::optional<std::string> joined;
};

SplitArgument Split(const std::string& arg) {
  if (arg.rfind("--", 0) == 0) {
    // Splits at the first '=' only, so "--output=a=b" gives the value "a=b".
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) return {arg.substr(0, eq), arg.substr(eq + 1)};
    return {arg, std::nullopt};
  }
  // Everything after the letter is the value, an '=' included. Short flags therefore cannot be
  // combined: "-qh" splits into "-q" and "h", and ReadOption refuses it because -q takes no value.
  if (arg.size() > 2) return {arg.substr(0, 2), arg.substr(2)};
  return {arg, std::nullopt};
}

// Reads the option at args[i] (advancing i past a value taken from the next
// argument) into `options`; false with `error` set when it is bad.
bool ReadOption(const std::vector<std::string>& args, std::size_t& i, Options& options, std::string& error) {
  const std::string& arg = args[i];
  const SplitArgument split = Split(arg);
  const OptionRow* row = FindRow(split.name);
  if (row == nullptr) {
    error = "unknown option " + arg;
    return false;
  }
  if (row->value_name.empty()) {
    if (split.joined) {
      // A long flag is named without its value; for a short one the whole argument is shown, as
      // the user may have meant it as a single option.
      error = split.name.rfind("--", 0) == 0 ? "option " + split.name + " takes no value" : "unknown option " + arg;
      return false;
    }
    return row->set(options, std::string(), error);
  }
  if (split.joined) return row->set(options, *split.joined, error);
  if (i + 1 >= args.size()) {
    error = "option " + split.name + " needs a value";
    return false;
  }
  // The next argument is the value whatever it looks like, so "-o -q" names a folder "-q". `i`
  // moves onto it here, and the loop in ParseOptions then steps past it.
  return row->set(options, args[++i], error);
}

// The power of 1024 that a size's unit ("", "B", "K", "KB", "KiB", ... "T")
// stands for, or -1.
int UnitShift(std::string unit) {
  // The cast is needed because toupper is undefined for negative char values.
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Tested before the plain 'B', since "KIB" also ends in one: "KIB" and "KB" both come down to
  // "K".
  if (unit.size() >= 2 && unit.compare(unit.size() - 2, 2, "IB") == 0) {
    unit.resize(unit.size() - 2);
    if (unit.empty()) return -1;  // "iB" alone
  } else if (unit.size() >= 2 && unit.back() == 'B') {
    unit.pop_back();
  }
  static constexpr std::array<std::pair<std::string_view, int>, 6> kUnits{
      {{"", 0}, {"B", 0}, {"K", 10}, {"M", 20}, {"G", 30}, {"T", 40}}};
  for (const auto& [name, shift] : kUnits) {
    if (unit == name) return shift;
  }
  return -1;
}

// `number` (digits with at most one '.') times 2^shift, or nothing when it
// overflows 64 bits. Whole numbers exactly; a fraction through a long
// double, which holds every 64-bit integer.
std::optional<std::uint64_t> Scale(const std::string& number, int shift) {
  if (number.find('.') == std::string::npos) {
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || ptr != number.data() + number.size()) return std::nullopt;
    // Tested before the shift, which would silently lose the high bits. With a shift of 40 the
    // limit is 16777215, so "16777215T" passes and "16777216T" does not.
    if (shift != 0 && value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
    return value << shift;
  }
  long double value = 0;
  try {
    value = std::stold(number);
  } catch (...) {
    // stold throws when the number is out of range; that counts as a size that does not fit.
    return std::nullopt;
  }
  value = std::ldexp(value, shift);
  // Written as a negation so that a NaN is refused too. The upper bound must hold before the cast
  // below, which is undefined for a value that does not fit.
  if (!(value >= 0) || value >= 18446744073709551615.0L) return std::nullopt;
  // Drops what is left of a fraction of a byte.
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.')) {
    ++digits;
  }
  // A size must start with a digit or a '.', which leaves out signs, leading spaces and a unit
  // alone.
  if (digits == 0) return std::nullopt;
  const std::string number = text.substr(0, digits);
  // The two searches differ when there is more than one '.'; a '.' without digits is no number
  // either.
  if (number.find('.') != number.rfind('.') || number == ".") return std::nullopt;
  const int shift = UnitShift(text.substr(digits));
  if (shift < 0) return std::nullopt;
  // "1.5G" arrives here as "1.5" and 30, and gives 1610612736.
  return Scale(number, shift);
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as sources, and after "--" everything does, which is
    // how a name that starts with '-' can be given.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      options.sources.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (!ReadOption(args, i, options, error)) {
      return std::nullopt;
    }
  }
  // Checked after all the arguments, so --help and --version work without a SOURCE, while a bad
  // option beside them is still an error.
  if (!options.help && !options.version && options.sources.empty()) {
    error = "no SOURCE given";
    return std::nullopt;
  }
  return options;
}

std::string OptionsHelp() {
  // "  -o, --output DEST  text": the names in a column of 17, the text's
  // further lines under its first.
  constexpr std::size_t kNamesWidth = 17;
  // Two blanks, the names column and two more blanks: 21 in all, where the text of each row
  // starts.
  const std::string indent(2 + kNamesWidth + 2, ' ');
  std::string help;
  for (const OptionRow& row : kOptionRows) {
    // Four blanks take the place of "-o, ", so the long names line up.
    std::string names = row.short_name != '\0' ? std::string{'-', row.short_name} + ", " : std::string(4, ' ');
    names.append("--").append(row.long_name);
    if (!row.value_name.empty()) names.append(" ").append(row.value_name);
    // Only pads, never cuts: "-o, --output DEST" fills the 17 exactly, and a longer entry would
    // push its own text to the right.
    if (names.size() < kNamesWidth) names.resize(kNamesWidth, ' ');
    help.append("  ").append(names).append("  ");
    for (const char c : row.help) {
      help.push_back(c);
      if (c == '\n') help.append(indent);
    }
    help.push_back('\n');
  }
  return help;
}

}  // namespace atloconv::batch
