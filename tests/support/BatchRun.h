// What the tests of atloconv-batch through the real program share: small
// pictures, trees put together file by file, a run of the program and its
// report read back.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "Process.h"
#include "TempDir.h"
#include "batch/Run.h"
#include "common/Console.h"

namespace testing_support {

// A small picture whose cells depend on `seed`, so that each file of a tree
// is a BMP of its own.
inline Bytes SmallPicture(unsigned seed, unsigned width = 12, unsigned height = 5) {
  Bytes bytes = AtloHeader(width, height, 16, atlo::FLAG_NO_BLINK);
  for (unsigned i = 0; i < width * height; ++i) {
    Append(bytes, {static_cast<std::uint8_t>(seed * 7 + i), static_cast<std::uint8_t>(seed + i * 3)});
  }
  return bytes;
}

inline void Put(const std::filesystem::path& file, const Bytes& bytes) {
  std::filesystem::create_directories(file.parent_path());
  WriteFile(file.string(), bytes);
}

// `count` pictures p0.at, p1.at... of `width` x `height` cells in `folder`.
inline void PutPictures(const std::filesystem::path& folder, unsigned count, unsigned width, unsigned height) {
  for (unsigned i = 0; i < count; ++i) {
    // Built by appending: GCC 12 takes "p" + std::to_string(i) for an
    // overlapping copy (-Wrestrict), which the strict builds make an error.
    std::string name = "p";
    name += std::to_string(i);
    name += ".at";
    Put(folder / name, SmallPicture(i, width, height));
  }
}

inline ProgramResult Batch(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  return RunProgram(ATLOCONV_BATCH_PROGRAM, args, cwd.string());
}

// Runs the batch in this process on `args`, its console text gathered in
// `text`; the exit code.
inline int BatchInProcess(const std::vector<std::string>& args, std::string& text) {
  std::FILE* console = std::tmpfile();
  std::FILE* previous = atloconv::common::ConsoleRedirect(console, false);
  const int code = atloconv::batch::RunBatch(args);
  atloconv::common::ConsoleFinish();
  atloconv::common::ConsoleRedirect(previous, false);
  std::rewind(console);
  text.clear();
  for (int c = std::fgetc(console); c != EOF; c = std::fgetc(console)) text += static_cast<char>(c);
  (void)std::fclose(console);
  return code;
}

// The report's lines by input.
inline std::map<std::string, nlohmann::json> ReadReport(const std::filesystem::path& file) {
  std::map<std::string, nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json object = nlohmann::json::parse(line);
    lines[object.at("input").get<std::string>()] = object;
  }
  return lines;
}

// Every file below `folder` whose name holds `part`.
inline std::vector<std::string> FilesWith(const std::filesystem::path& folder, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace testing_support
