#include "batch/Options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace atloconv::batch {

namespace {

bool ParseJobs(const std::string& text, unsigned& jobs) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value == 0 || value > kMaxJobs) return false;
  jobs = value;
  return true;
}

bool ParseSync(const std::string& text, SyncMethod& method) {
  if (text == "filesystem") {
    method = SyncMethod::kFileSystem;
  } else if (text == "files") {
    method = SyncMethod::kFiles;
  } else if (text == "each") {
    method = SyncMethod::kEach;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.')) {
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::string number = text.substr(0, digits);
  if (number.find('.') != number.rfind('.') || number == ".") return std::nullopt;
  std::string unit = text.substr(digits);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (unit.size() >= 2 && unit.compare(unit.size() - 2, 2, "IB") == 0) {
    unit.resize(unit.size() - 2);
    if (unit.empty()) return std::nullopt;  // "iB" alone
  } else if (unit.size() >= 2 && unit.back() == 'B') {
    unit.pop_back();
  }
  int shift = 0;
  if (unit.empty() || unit == "B") {
    shift = 0;
  } else if (unit == "K") {
    shift = 10;
  } else if (unit == "M") {
    shift = 20;
  } else if (unit == "G") {
    shift = 30;
  } else if (unit == "T") {
    shift = 40;
  } else {
    return std::nullopt;
  }
  // Whole numbers exactly; a fraction through a long double, which holds
  // every 64-bit integer.
  if (number.find('.') == std::string::npos) {
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || ptr != number.data() + number.size()) return std::nullopt;
    if (shift != 0 && value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
    return value << shift;
  }
  long double value = 0;
  try {
    value = std::stold(number);
  } catch (...) {
    return std::nullopt;
  }
  value = std::ldexp(value, shift);
  if (!(value >= 0) || value >= 18446744073709551615.0L) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      options.sources.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // The option's name and, for one that takes a value, the value: joined
    // ("-j8", "--jobs=8") or the next argument.
    std::string name = arg;
    std::optional<std::string> joined;
    if (arg.rfind("--", 0) == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        joined = arg.substr(eq + 1);
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      joined = arg.substr(2);
    }
    const bool takes_value = name == "-j" || name == "--jobs" || name == "-o" || name == "--output" ||
                             name == "--memory" || name == "--report" || name == "--sync";
    std::string value;
    if (takes_value) {
      if (joined) {
        value = *joined;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        error = "option " + name + " needs a value";
        return std::nullopt;
      }
    } else if (joined) {
      error = name.rfind("--", 0) == 0 ? "option " + name + " takes no value" : "unknown option " + arg;
      return std::nullopt;
    }
    if (name == "-j" || name == "--jobs") {
      if (!ParseJobs(value, options.jobs)) {
        error = "-j wants a number of threads from 1 to " + std::to_string(kMaxJobs) + ", not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (name == "-o" || name == "--output") {
      if (value.empty()) {
        error = "-o wants a folder";
        return std::nullopt;
      }
      options.output = value;
    } else if (name == "--memory") {
      const auto size = ParseSize(value);
      if (!size || *size == 0) {
        error = "--memory wants a size such as 512M or 4G, not \"" + value + "\"";
        return std::nullopt;
      }
      options.memory = *size;
    } else if (name == "--report") {
      if (value.empty()) {
        error = "--report wants a file name";
        return std::nullopt;
      }
      options.report = value;
    } else if (name == "--sync") {
      if (!ParseSync(value, options.sync)) {
        error = "--sync wants filesystem, files or each, not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (name == "--all") {
      options.all = true;
    } else if (name == "--follow") {
      options.follow = true;
    } else if (name == "--force") {
      options.force = true;
    } else if (name == "-q" || name == "--quiet") {
      options.quiet = true;
    } else if (name == "-h" || name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  if (!options.help && !options.version && options.sources.empty()) {
    error = "no SOURCE given";
    return std::nullopt;
  }
  return options;
}

}  // namespace atloconv::batch
