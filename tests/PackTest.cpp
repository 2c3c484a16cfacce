// atloconv-batch on packs (archives read as folders), through the real
// program: hostile members each refused with its message and nothing written
// outside the pack's output folder, the same BMPs as from a folder, a
// truncated pack, resuming; the packs are made here with libarchive's writer.
#include <archive.h>
#include <archive_entry.h>
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "Process.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "batch/pack/PackReader.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using nlohmann::json;

// A picture of its own for each `seed`, of odd sizes unless given one.
Bytes Picture(unsigned seed, unsigned width = 0, unsigned height = 0) {
  // The remainders keep the sizes within 3 to 9 columns and 2 to 4 rows: seed 1 gives 4 by 3, seed
  // 8 gives 4 by 4. A width or height of 0 means that it is derived here, so no caller can ask for
  // an empty picture.
  if (width == 0) width = 3 + seed % 7;
  if (height == 0) height = 2 + seed % 3;
  Bytes bytes = AtloHeader(width, height, 16, atlo::FLAG_NO_BLINK);
  for (unsigned i = 0; i < width * height; ++i) {
    // Two bytes for each cell, cut to 8 bits, so large seeds and cell numbers wrap at 256. Seed 1
    // begins 5, 3, then 6, 10. As the bytes depend on the seed, a BMP made from the wrong member
    // differs from the expected one.
    Append(bytes, {static_cast<std::uint8_t>(seed * 5 + i), static_cast<std::uint8_t>(seed * 3 + i * 7)});
  }
  return bytes;
}

// What WritePack makes of a member: an entry with bytes, a symbolic link, or a hard link to
// another member's name.
enum class Kind { kFile, kLink, kHardLink };

// One entry of a pack to be made. A link of either kind must have empty data: WritePack declares
// no bytes for it, yet sends whatever data a member holds.
struct Member {
  Member(std::string name_, Bytes data_, Kind kind_ = Kind::kFile, std::string target_ = {})
      : name(std::move(name_)), data(std::move(data_)), kind(kind_), target(std::move(target_)) {}
  std::string name;
  Bytes data;
  Kind kind;
  std::string target;  // of a link
};

// Lets a unique_ptr own the writer, so that each early return of WritePack frees it. Freeing also
// closes a writer that is still open, but drops the result.
struct ArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Writes `members` to `file` as `format` (a libarchive writer's name),
// through `filter` when not empty, with the writer's `options` and
// `passphrase` when given. False when this libarchive cannot write that.
bool WritePack(const fs::path& file, const std::vector<Member>& members, const char* format,
               const char* filter = nullptr, const char* options = nullptr, const char* passphrase = nullptr) {
  const std::unique_ptr<archive, ArchiveFree> owner(archive_write_new());
  archive* a = owner.get();
  // The format comes first, because options such as "zip:compression=store" are addressed to it by
  // name. A result other than ARCHIVE_OK, even a warning, counts as "cannot write that".
  if (archive_write_set_format_by_name(a, format) != ARCHIVE_OK) return false;
  if (filter != nullptr && archive_write_add_filter_by_name(a, filter) != ARCHIVE_OK) return false;
  if (options != nullptr && archive_write_set_options(a, options) != ARCHIVE_OK) return false;
  if (passphrase != nullptr && archive_write_set_passphrase(a, passphrase) != ARCHIVE_OK) return false;
  // Opened only after all settings are accepted, so a refused format, filter, option or passphrase
  // leaves no file behind.
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) return false;
  for (const Member& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_mtime(entry, 1700000000, 0);
    if (member.kind == Kind::kLink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, member.target.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      if (member.kind == Kind::kHardLink) archive_entry_set_hardlink(entry, member.target.c_str());
      // The size goes in the header, ahead of the bytes, so it must be set before the header is
      // written. A hard link has none of its own: its content is that of the member it names.
      archive_entry_set_size(entry, member.kind == Kind::kHardLink ? 0 : static_cast<la_int64_t>(member.data.size()));
    }
    // The header must be accepted before data is sent, and an empty member sends none. A short
    // write counts as a failure too, since the count written has to equal the whole size.
    const bool ok = archive_write_header(a, entry) == ARCHIVE_OK &&
                    (member.data.empty() || archive_write_data(a, member.data.data(), member.data.size()) ==
                                                static_cast<la_ssize_t>(member.data.size()));
    // Freed before the result is looked at, so that the failing return does not leak the entry.
    archive_entry_free(entry);
    if (!ok) return false;
  }
  // Closed here rather than left to the owner, because closing writes the end of the archive, such
  // as a zip's central directory, and a failure there has to reach the caller.
  return archive_write_close(a) == ARCHIVE_OK;
}

// Relative names in `args`, those of the report and the outputs included, are resolved from `cwd`.
ProgramResult Batch(const std::vector<std::string>& args, const fs::path& cwd) {
  return RunProgram(ATLOCONV_BATCH_PROGRAM, args, cwd.string());
}

// Reads one JSON object from each line, keyed by its "input". A second line for the same input
// would replace the first, so the size of the map counts distinct inputs. A report that was never
// written gives an empty map.
std::map<std::string, json> ReadReport(const fs::path& file) {
  std::map<std::string, json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    json object = json::parse(line);
    lines[object.at("input").get<std::string>()] = object;
  }
  return lines;
}

// Every path below `folder`, relative to it.
std::set<std::string> Tree(const fs::path& folder) {
  // Folders are listed as well as files, so a stray empty folder shows up in a comparison.
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return paths;
}

// The files below `folder` with their bytes, by path relative to it.
std::map<std::string, Bytes> Files(const fs::path& folder) {
  // Comparing two of these maps checks names, number and bytes at once; empty folders do not
  // count.
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = ReadFile(entry.path());
  }
  return files;
}

// A pack of pictures: the tree of a folder, a subfolder, a two-bank font and
// a large picture.
std::vector<Member> PictureTree() {
  std::vector<Member> members;
  for (unsigned i = 0; i < 6; ++i) {
    // Even numbers go to the top and odd ones two folders down: pic0.at, sub/deeper/pic1.at,
    // pic2.at and so on.
    members.push_back({(i % 2 == 0 ? "" : "sub/deeper/") + std::string("pic") + std::to_string(i) + ".at", Picture(i)});
  }
  // The font block lies between the header and the cells, and its 8 rows and 512 characters have
  // to agree with the height and the flag in the header. The loop below then fills the 5 by 3 = 15
  // cells.
  Bytes two_bank = AtloHeader(5, 3, 8, atlo::FLAG_FONT | atlo::FLAG_512_CHARS | atlo::FLAG_NO_BLINK);
  Append(two_bank, FontBlock(8, 512));
  for (unsigned i = 0; i < 15; ++i) Append(two_bank, {static_cast<std::uint8_t>(i * 17), 0x1F});
  members.push_back({"sub/Font.AT", two_bank});
  // Larger than what is read whole while the pack is walked: streamed to
  // its worker.
  members.push_back({"large.at", Picture(9, 200, 180)});
  members.push_back({"notes.txt", {'h', 'i'}});  // not an Atlo name: left alone
  return members;
}

// The folder is converted once as the reference, then each pack of the same members must give an
// identical set of files.
TEST(Packs, EachKindOfPackGivesTheSameBmpsAsTheFolderItWasMadeFrom) {
  if (!atloconv::batch::pack::PacksSupported()) GTEST_SKIP() << "this build has no archive support";
  TempDir dir;
  const std::vector<Member> members = PictureTree();
  for (const Member& member : members) {
    fs::create_directories((dir.path() / "Art" / member.name).parent_path());
    WriteFile((dir.path() / "Art" / member.name).string(), member.data);
  }
  ASSERT_EQ(Batch({"-q", "-o", "folder", "Art"}, dir.path()).exit_code, 0);
  const std::map<std::string, Bytes> expected = Files(dir.path() / "folder");
  // Nine members less notes.txt. Without this check, two empty results would compare as equal.
  ASSERT_EQ(expected.size(), 8U);

  struct Case {
    const char* file;
    const char* format;
    const char* filter;
  };
  for (const Case& c :
       {Case{"Art.ZIP", "zip", nullptr}, Case{"Art.tar", "pax", nullptr}, Case{"Art.tar.gz", "ustar", "gzip"},
        Case{"Art.tar.xz", "gnutar", "xz"}, Case{"Art.tar.zst", "pax", "zstd"}, Case{"Art.7z", "7zip", nullptr}}) {
    SCOPED_TRACE(c.file);
    const fs::path packs = dir.path() / "packs";
    fs::remove_all(packs);
    fs::create_directories(packs);
    // A libarchive that lacks one of these formats or filters fails the test here instead of
    // skipping the case.
    ASSERT_TRUE(WritePack(packs / c.file, members, c.format, c.filter));
    const ProgramResult run = Batch({"-q", "--report", "../report.jsonl", "-o", "../out", c.file}, packs);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // A folder's tree goes straight into the -o folder, but a pack's goes into a folder named
    // after it without its extensions: folder/pic0.at.BMP against out/Art/pic0.at.BMP. Art.tar.gz
    // must lose both extensions to match.
    EXPECT_EQ(Files(dir.path() / "out" / "Art"), expected);
    const auto report = ReadReport(dir.path() / "report.jsonl");
    const std::string input = std::string(c.file) + "/sub/Font.AT";
    ASSERT_TRUE(report.contains(input));
    EXPECT_EQ(report.at(input).at("archive"), c.file);
    EXPECT_EQ(report.at(input).at("output"), "../out/Art/sub/Font.AT.BMP");
    // All the packs write to the same out/Art, so files left from one could hide what the next
    // fails to make.
    fs::remove_all(dir.path() / "out");
  }
}

// A zip of one stored member whose two headers say it is `lie` bytes longer
// (or shorter) than it is.
bool WriteLyingZip(const fs::path& file, const std::string& name, const Bytes& data, int lie) {
  // Stored, not compressed, so the member's bytes lie in the zip as they are.
  if (!WritePack(file, {{name, data}}, "zip", nullptr, "zip:compression=store")) return false;
  Bytes bytes = ReadFile(file);
  // A zip's local header has 30 fixed bytes, and this bound keeps the furthest byte touched, 24
  // past the signature, inside the file.
  for (std::size_t i = 0; i + 30 < bytes.size(); ++i) {
    const bool local = bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 3 && bytes[i + 3] == 4;
    const bool central = bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2;
    // The uncompressed size begins at byte 22 of a local header and at byte 24 of a central one;
    // the compressed size stays true. A negative `lie` works by wrapping: -9 becomes 247, so a low
    // byte of 40 turns into 287 - 256 = 31. Nothing carries into the next byte, so the low byte
    // plus `lie` has to stay within 0 to 255.
    if (local || central) bytes[i + (local ? 22 : 24)] += static_cast<std::uint8_t>(lie);  // the size's low byte
  }
  WriteFile(file.string(), bytes);
  return true;
}

// The report line and console line of the member `name` of `pack`: its
// outcome and, when refused, no output and the status `reason` names.
void ExpectMember(const ProgramResult& run, const std::map<std::string, json>& report, const std::string& pack,
                  const std::string& name, const std::string& outcome, const std::string& reason) {
  const std::string input = pack + "/" + name;
  SCOPED_TRACE(input);
  // A failed assertion leaves only this function, so the caller goes on to the other members.
  ASSERT_TRUE(report.contains(input)) << run.output;
  const json& line = report.at(input);
  EXPECT_EQ(line.at("outcome"), outcome);
  EXPECT_EQ(line.at("archive"), pack);
  if (reason.empty()) return;
  EXPECT_TRUE(line.at("output").is_null());
  // A skipped member was never to be read, hence "Cannot open" for inner.zip and "Cannot read" for
  // the refused ones. The closing full stop is added below, so the reasons in the table go without
  // it.
  const std::string op = outcome == "skipped" ? "open" : "read";
  EXPECT_EQ(line.at("status"), "Cannot " + op + " \"" + input + "\": " + reason + ".");
  if (outcome == "load-failed") {
    EXPECT_NE(run.output.find("Error loading Atlo: " + input + " - "), std::string::npos);
  }
}

TEST(Packs, HostileMembersAreRefusedEachWithItsMessageAndNothingIsWrittenOutside) {
  if (!atloconv::batch::pack::PacksSupported()) GTEST_SKIP() << "this build has no archive support";
  TempDir dir;
  const fs::path src = dir.path() / "src";
  fs::create_directories(src);
  struct Case {
    Member member;
    const char* outcome;
    const char* status;  // what the status says after the member's name
  };
  // The order matters: good.at has to come before hard.at, which links to it, and before
  // ./good.at, which is refused as its duplicate.
  const std::vector<Case> cases = {
      {{"good.at", Picture(1)}, "converted", ""},
      {{"/abs.at", Picture(2)}, "load-failed", "its name is an absolute path"},
      {{"../up.at", Picture(3)}, "load-failed", "its name has a \"..\" component"},
      {{"a/../../up2.at", Picture(4)}, "load-failed", "its name has a \"..\" component"},
      {{"bell\a.at", Picture(5)}, "load-failed", "its name holds a control character"},
      {{"link.at", {}, Kind::kLink, "../../outside.at"}, "load-failed", "it is a link"},
      {{"hard.at", {}, Kind::kHardLink, "good.at"}, "load-failed", "it is a hard link"},
      {{"./good.at", Picture(6)}, "load-failed", "an earlier member of the pack has the same name"},
      {{"inner.zip", {'P', 'K', 3, 4}}, "skipped", "it is an archive inside the pack, not opened"},
  };
  std::vector<Member> members;
  members.reserve(cases.size());
  for (const Case& c : cases) members.push_back(c.member);
  ASSERT_TRUE(WritePack(src / "hostile.tar", members, "pax"));
  // An encrypted member, where this libarchive can write one.
  const bool encrypted =
      WritePack(src / "locked.zip", {{"secret.at", Picture(7)}}, "zip", nullptr, "zip:encryption=zipcrypt", "password");
  // A member whose header says it is longer than it is: the sizes of a
  // stored member in both of the zip's headers, made 9 bytes larger.
  ASSERT_TRUE(WriteLyingZip(src / "liar.zip", "liar.at", Picture(8), 9));
  ASSERT_TRUE(WriteLyingZip(src / "short.zip", "short.at", Picture(8), -9));

  // Taken after all the packs are made, so that only what the run itself adds shows up as a
  // difference.
  const std::set<std::string> before = Tree(dir.path());
  const ProgramResult run = Batch({"--report", "report.jsonl", "src"}, dir.path());
  // One failed load is enough for exit code 2, although good.at is converted.
  EXPECT_EQ(run.exit_code, 2) << run.output;
  const auto report = ReadReport(dir.path() / "report.jsonl");
  for (const Case& c : cases) ExpectMember(run, report, "src/hostile.tar", c.member.name, c.outcome, c.status);
  // Only the outcome and the quoted member name are checked for these two, so the wording of the
  // reason is left open.
  for (const char* liar : {"src/liar.zip/liar.at", "src/short.zip/short.at"}) {
    ASSERT_TRUE(report.contains(liar)) << run.output;
    EXPECT_EQ(report.at(liar).at("outcome"), "load-failed");
    const std::string quoted = std::string(1, '"').append(liar).append(1, '"');
    EXPECT_NE(report.at(liar).at("status").get<std::string>().find(quoted), std::string::npos);
  }
  if (encrypted) {
    EXPECT_EQ(report.at("src/locked.zip/secret.at").at("status"),
              "Cannot read \"src/locked.zip/secret.at\": it is encrypted.");
  }
  // The one good member's BMP, and nothing else anywhere but the report.
  std::set<std::string> made;
  // The algorithm needs both inputs sorted, which a std::set is.
  std::ranges::set_difference(Tree(dir.path()), before, std::inserter(made, made.end()));
  // There is no src/liar, src/short or src/locked: a pack without a converted member must not
  // leave even an empty output folder.
  EXPECT_EQ(made, (std::set<std::string>{"report.jsonl", "src/hostile", "src/hostile/good.at.BMP"}));
}

TEST(Packs, ATruncatedPackConvertsTheMembersBeforeTheDamageAndFailsOnceForTheRest) {
  if (!atloconv::batch::pack::PacksSupported()) GTEST_SKIP() << "this build has no archive support";
  TempDir dir;
  std::vector<Member> members;
  for (unsigned i = 0; i < 8; ++i)
    members.emplace_back(std::string("p").append(std::to_string(i)).append(".at"), Picture(i));
  ASSERT_TRUE(WritePack(dir.path() / "cut.tar", members, "ustar"));
  Bytes bytes = ReadFile(dir.path() / "cut.tar");
  // Four whole members take 4 * 2 * 512 = 4096 bytes, so the cut at 4196 leaves 100 bytes of
  // p4.at's 512-byte header.
  bytes.resize(512 * 8 + 100);  // into the fifth member's header (each takes 2 blocks)
  WriteFile((dir.path() / "cut.tar").string(), bytes);

  const ProgramResult run = Batch({"--report", "report.jsonl", "cut.tar"}, dir.path());
  EXPECT_EQ(run.exit_code, 2) << run.output;
  const auto report = ReadReport(dir.path() / "report.jsonl");
  for (unsigned i = 0; i < 4; ++i) {
    const std::string input = "cut.tar/p" + std::to_string(i) + ".at";
    ASSERT_TRUE(report.contains(input)) << run.output;
    EXPECT_EQ(report.at(input).at("outcome"), "converted");
  }
  // The damage belongs to no member, so it is reported under the name of the pack itself.
  ASSERT_TRUE(report.contains("cut.tar")) << run.output;
  EXPECT_EQ(report.at("cut.tar").at("outcome"), "load-failed");
  EXPECT_EQ(report.at("cut.tar").at("status").get<std::string>().rfind("Cannot read \"cut.tar\": ", 0), 0U);
  // Four converted members and one line for the pack; p4.at to p7.at get no lines of their own.
  EXPECT_EQ(report.size(), 5U);
}

TEST(Packs, AMembersBmpIsUpToDateWhenNotOlderThanThePackAndOfTheRightSize) {
  if (!atloconv::batch::pack::PacksSupported()) GTEST_SKIP() << "this build has no archive support";
  TempDir dir;
  ASSERT_TRUE(WritePack(dir.path() / "p.zip", {{"a.at", Picture(1)}, {"b/c.at", Picture(2)}}, "zip"));
  // Runs the same command again over whatever the last run left, and gives the outcome by input.
  // Skipping everything still has to exit with 0.
  const auto outcomes = [&] {
    const ProgramResult run = Batch({"-q", "--report", "report.jsonl", "p.zip"}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::map<std::string, std::string> found;
    for (const auto& [input, line] : ReadReport(dir.path() / "report.jsonl")) found[input] = line.at("outcome");
    return found;
  };
  using Outcomes = std::map<std::string, std::string>;
  EXPECT_EQ(outcomes(), (Outcomes{{"p.zip/a.at", "converted"}, {"p.zip/b/c.at", "converted"}}));
  EXPECT_EQ(outcomes(), (Outcomes{{"p.zip/a.at", "skipped"}, {"p.zip/b/c.at", "skipped"}}));
  // Cutting the file also renews its time, so only its wrong size can show that it has to be made
  // again.
  fs::resize_file(dir.path() / "p" / "b" / "c.at.BMP", 10);
  EXPECT_EQ(outcomes(), (Outcomes{{"p.zip/a.at", "skipped"}, {"p.zip/b/c.at", "converted"}}));
  // The pack is now an hour newer than the first BMP, which also puts it past the second,
  // rewritten a moment ago; both have the right size, so age alone decides.
  fs::last_write_time(dir.path() / "p.zip", fs::last_write_time(dir.path() / "p" / "a.at.BMP") + std::chrono::hours(1));
  EXPECT_EQ(outcomes(), (Outcomes{{"p.zip/a.at", "converted"}, {"p.zip/b/c.at", "converted"}}));
}

// The pack's members go to a folder art, and the folder's BMPs are written beside their sources,
// so both x.at files lead to art/x.at.BMP.
TEST(Packs, APackAndAFolderOfOneOutputNameAreABadCommandLine) {
  if (!atloconv::batch::pack::PacksSupported()) GTEST_SKIP() << "this build has no archive support";
  TempDir dir;
  ASSERT_TRUE(WritePack(dir.path() / "art.zip", {{"x.at", Picture(1)}}, "zip"));
  fs::create_directories(dir.path() / "art");
  WriteFile((dir.path() / "art" / "x.at").string(), Picture(2));
  const std::set<std::string> before = Tree(dir.path());
  const ProgramResult run = Batch({"art.zip", "art"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("\"art.zip/x.at\" and \"art/x.at\" would both be written to \"art/x.at.BMP\""),
            std::string::npos)
      << run.output;
  // The clash has to be found before anything is converted: not even one of the two BMPs may
  // exist.
  EXPECT_EQ(Tree(dir.path()), before);
}

TEST(Packs, ALinkPlantedWhereThePacksOutputFolderGoesIsNotFollowed) {
  if (!atloconv::batch::pack::PacksSupported()) GTEST_SKIP() << "this build has no archive support";
  TempDir dir;
  fs::create_directories(dir.path() / "src");
  fs::create_directories(dir.path() / "elsewhere");
  ASSERT_TRUE(WritePack(dir.path() / "src" / "p.zip", {{"a.at", Picture(1)}}, "zip"));
  // The link's text is resolved from src, where it lies, so it leads to the empty folder made
  // above. Its name, p, is the one the output folder of p.zip would take.
  fs::create_directory_symlink("../elsewhere", dir.path() / "src" / "p");
  const ProgramResult run = Batch({"src"}, dir.path());
  // The pack itself reads well, so this is a failure to save, with exit code 3 and not the 2 of a
  // failed load.
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_NE(run.output.find("Error saving BMP: src/p/a.at.BMP - "), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

TEST(Packs, WhereLibarchiveCannotBeLoadedEachPackFailsWithTheReason) {
  if (!atloconv::batch::pack::PacksSupported()) GTEST_SKIP() << "this build has no archive support";
  TempDir dir;
  ASSERT_TRUE(WritePack(dir.path() / "p.zip", {{"a.at", Picture(1)}}, "zip"));
  // An empty file is enough for the second pack, as the library fails before the content matters.
  WriteFile((dir.path() / "p.tar").string(), {});
  fs::create_directories(dir.path() / "lib");
  WriteFile((dir.path() / "lib" / "libarchive.so.13").string(), {});  // found first, and no library
  // Going through env sets the search path for the batch program alone; this test has already
  // written its pack with the real library. The program must still start and report, so it cannot
  // depend on libarchive at its own start.
  const ProgramResult run = RunProgram("/usr/bin/env",
                                       {"LD_LIBRARY_PATH=" + (dir.path() / "lib").string(), ATLOCONV_BATCH_PROGRAM,
                                        "--report", "report.jsonl", "p.zip", "p.tar"},
                                       dir.path().string());
  EXPECT_EQ(run.exit_code, 2) << run.output;
  const auto report = ReadReport(dir.path() / "report.jsonl");
  ASSERT_EQ(report.size(), 2U) << run.output;
  for (const auto& [input, line] : report) {
    // Only the beginning is compared, because the text in the parentheses is left open.
    EXPECT_EQ(
        line.at("status").get<std::string>().rfind("Cannot read \"" + input + "\": libarchive cannot be loaded (", 0),
        0U)
        << line;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "p"));
}

}  // namespace
