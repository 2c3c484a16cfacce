// atloconv-batch --gallery through the real program: a page in every output
// folder and every folder between, each link of it leading to its file
// whatever bytes the names hold, no name taken for markup, reruns that
// rebuild the pages and only the thumbnails of changed pictures, a page of
// someone else's kept, and a thumbnail that cannot be written reported.
// Whether a browser shows it all is tests/gallery_browser.py's business.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "BatchRun.h"
#include "TempDir.h"
#include "batch/Utf8.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string kHostile = "<img src=x onerror=alert(1)>.at";
const std::string kNotUtf8 = "b\xFF\xFE.at";
const std::string kSchemeLike = "x:y#z%.at";

std::string Text(const fs::path& file) {
  const Bytes bytes = ReadFile(file.string());
  return {bytes.begin(), bytes.end()};
}

Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

bool ValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = atloconv::batch::Utf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A link's path as the bytes of a relative file name; empty when an escape
// is broken.
std::string Decoded(const std::string& link) {
  std::string name;
  for (std::size_t i = 0; i < link.size(); ++i) {
    if (link[i] != '%') {
      name += link[i];
      continue;
    }
    if (i + 2 >= link.size() || HexValue(link[i + 1]) < 0 || HexValue(link[i + 2]) < 0) return {};
    name += static_cast<char>(HexValue(link[i + 1]) * 16 + HexValue(link[i + 2]));
    i += 2;
  }
  return name;
}

// The href and src values of a page.
std::vector<std::string> Links(const std::string& page) {
  std::vector<std::string> links;
  for (const std::string_view attribute : {std::string_view(" href=\""), std::string_view(" src=\"")}) {
    for (std::size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
      const std::size_t begin = at + attribute.size();
      links.push_back(page.substr(begin, page.find('"', begin) - begin));
    }
  }
  return links;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// tree/: three pictures with hostile names, a broken file, one good one;
// tree/sub/ holds no picture, tree/sub/deeper/ one.
void MakeTree(const fs::path& tree) {
  Put(tree / "good.at", SmallPicture(1, 80, 25));
  Put(tree / kHostile, SmallPicture(2));
  Put(tree / kNotUtf8, SmallPicture(3));
  Put(tree / kSchemeLike, SmallPicture(4));
  Put(tree / "broken.at", {'A', 'T', 'L', 'O', 0x1A, 4, 0});
  Put(tree / "sub" / "deeper" / "deep.at", SmallPicture(5, 200, 3));
}

TEST(BatchGallery, EveryFolderHasAPageWhoseLinksLeadToItsFilesAndNoNameIsMarkup) {
  struct Case {
    std::vector<std::string> args;
    std::string top;  // where the outputs go
  };
  const std::vector<Case> cases = {
      {{"--gallery", "tree"}, "tree"},
      {{"--gallery", "-o", "out", "tree"}, "out"},
      {{"--gallery", "--sync", "each", "tree"}, "tree"},  // each file committed on its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    TempDir dir;
    MakeTree(dir.path() / "tree");
    const ProgramResult run = Batch(c.args, dir.path());
    ASSERT_EQ(run.exit_code, 2) << run.output;  // broken.at
    const fs::path top = dir.path() / c.top;
    const std::map<fs::path, std::size_t> pictures = {{top, 4}, {top / "sub", 0}, {top / "sub" / "deeper", 1}};
    for (const auto& [folder, count] : pictures) {
      SCOPED_TRACE(folder.string());
      const std::string page = Text(folder / "index.html");
      EXPECT_TRUE(ValidUtf8(page));
      EXPECT_EQ(Count(page, "<img "), count);
      for (const std::string& link : Links(page)) {
        const std::string name = Decoded(link);
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << link;
      }
    }
    const std::string page = Text(top / "index.html");
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;.at"), std::string::npos);
    EXPECT_NE(page.find("b\xEF\xBF\xBD\xEF\xBF\xBD.at"), std::string::npos);
    EXPECT_NE(page.find("Invalid Atlo (Unexpected end of file)."), std::string::npos);
    EXPECT_NE(page.find("80 \xC3\x97 25 cells"), std::string::npos);
    EXPECT_NE(page.find("href=\"sub/index.html\""), std::string::npos);
    EXPECT_NE(Text(top / "sub" / "deeper" / "index.html").find("href=\"../../index.html\""), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(top / ".thumbs" / (kHostile + ".png")));
  }
}

TEST(BatchGallery, RerunRebuildsThePagesAndOnlyTheThumbnailsOfChangedPictures) {
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  MakeTree(tree);
  ASSERT_EQ(Batch({"-q", "--gallery", "tree"}, dir.path()).exit_code, 2);
  // Each thumbnail dated an hour ahead, so that a rewrite shows; then
  // good.at changed later still, and one thumbnail gone.
  const auto ahead = fs::last_write_time(tree / "good.at") + std::chrono::hours(1);
  std::map<fs::path, fs::file_time_type> thumbnails;
  for (const fs::path& folder : {tree, tree / "sub" / "deeper"}) {
    for (const auto& entry : fs::directory_iterator(folder / ".thumbs")) {
      fs::last_write_time(entry.path(), ahead);
      thumbnails[entry.path()] = ahead;
    }
  }
  ASSERT_EQ(thumbnails.size(), 5u);
  fs::last_write_time(tree / "good.at", ahead + std::chrono::hours(1));
  const fs::path gone = tree / ".thumbs" / (kSchemeLike + ".png");
  fs::remove(gone);
  Put(tree / "index.html", BytesOf("an old page <meta name=\"generator\" content=\"atloconv-batch\">"));

  const ProgramResult rerun = Batch({"--gallery", "--report", "r.jsonl", "tree"}, dir.path());
  EXPECT_EQ(rerun.exit_code, 2) << rerun.output;
  for (const auto& [file, time] : thumbnails) {
    const bool changed = file.filename() == "good.at.png" || file == gone;
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::last_write_time(file) != time, changed) << file;
  }
  EXPECT_EQ(Text(tree / "index.html").rfind("<!DOCTYPE html>", 0), 0u);  // rebuilt
  const auto report = ReadReport(dir.path() / "r.jsonl");
  EXPECT_EQ(report.at("tree/good.at").at("outcome"), "converted");
  EXPECT_EQ(report.at("tree/" + kSchemeLike).at("outcome"), "skipped");  // its BMP was up to date
  EXPECT_FALSE(report.contains("tree/index.html"));

  ASSERT_EQ(Batch({"-q", "--gallery", "--force", "tree"}, dir.path()).exit_code, 2);
  for (const auto& [file, time] : thumbnails) EXPECT_NE(fs::last_write_time(file), time) << file;
}

TEST(BatchGallery, APageItDidNotMakeIsKeptAndAThumbnailItCannotWriteIsAFailure) {
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  Put(tree / "mine" / "index.html", BytesOf("mine"));
  Put(tree / "mine" / "a.at", SmallPicture(1));
  Put(tree / "blocked" / "b.at", SmallPicture(2));
  Put(tree / "blocked" / ".thumbs", {'x'});  // a file where the folder goes
  const ProgramResult run = Batch({"--gallery", "--all", "--report", "r.jsonl", "tree"}, dir.path());
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_EQ(Text(tree / "mine" / "index.html"), "mine");
  EXPECT_NE(run.output.find("Error saving the gallery: tree/mine/index.html - Cannot replace \"tree/mine/index.html\": "
                            "it is not a gallery page of atloconv-batch, so it is kept.\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_regular_file(tree / "mine" / "a.at.BMP"));
  const auto report = ReadReport(dir.path() / "r.jsonl");
  EXPECT_FALSE(report.contains("tree/mine/index.html"));  // no input, even with --all
  const auto& blocked = report.at("tree/blocked/b.at");
  EXPECT_EQ(blocked.at("outcome"), "save-failed");
  EXPECT_NE(blocked.at("status").get<std::string>().find("tree/blocked/.thumbs/b.at.png"), std::string::npos)
      << blocked.at("status");
  EXPECT_NE(Text(tree / "blocked" / "index.html").find("tree/blocked/.thumbs/b.at.png"), std::string::npos);
  EXPECT_NE(run.output.find("Error saving the gallery: tree/blocked/b.at - " + blocked.at("status").get<std::string>()),
            std::string::npos)
      << run.output;
}

}  // namespace
