// The batch's plan without a disk: the rules on names (repeats, shared
// BMPs, BMPs that are inputs, with every hash colliding too) and the BMP
// names; and the reasons the summary groups failures by.
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch/Names.h"
#include "batch/Result.h"

namespace {

using atloconv::batch::CheckNames;
using atloconv::batch::NameKey;
using atloconv::batch::OutputName;

// One input of a case. The table below fills it by position, so the order of the fields matters:
// {"t/x.at.BMP", 2, false, true} is a name that was found in a folder and failed.
struct Name {
  std::string input;
  // Offset in `input` where the part kept under a destination starts: "a/top.at" with 2 becomes
  // "out/top.at.BMP".
  std::size_t relative = 0;
  // Decides what happens to an input that is another input's BMP: found in a folder it is dropped,
  // named it is an error.
  bool named = false;
  bool failed = false;
};

// Feeds a case's names to CheckNames. Output names come from the real OutputName, so the cases
// test the naming rule and the check together.
class Names final : public atloconv::batch::NameList {
 public:
  Names(std::vector<Name> names, std::optional<std::string> destination) : names_(std::move(names)) {
    rule_.destination = std::move(destination);
    // A single suffix, so `kind` 0 is the only output each input has here.
    rule_.suffixes = {".BMP"};
  }
  std::size_t size() const override { return names_.size(); }
  // The view points into names_, so it must not outlive this object.
  std::string_view Input(std::size_t i) const override { return names_[i].input; }
  bool HasOutput(std::size_t i) const override { return !names_[i].failed; }
  std::string Output(std::size_t i, std::size_t kind) const override {
    return OutputName(names_[i].input, names_[i].relative, rule_, 0, kind);
  }
  bool Named(std::size_t i) const override { return names_[i].named; }

 private:
  std::vector<Name> names_;
  atloconv::batch::OutputRule rule_;
};

// Puts every key under one hash, so that CheckNames gets the right answer only if it compares the
// keys themselves.
std::uint64_t Colliding(std::string_view) noexcept { return 7; }

TEST(BatchNames, KeysDropDotsAndRepeatedSeparatorsButNeverFoldDotDot) {
#ifndef _WIN32
  EXPECT_EQ(NameKey("a/./b//c.at"), "a/b/c.at");
  EXPECT_EQ(NameKey("./x.at"), "x.at");
  EXPECT_EQ(NameKey("/abs//x.at"), "/abs/x.at");
  // The parent of a link's target need not be the folder that holds the link, so folding this to
  // "x.at" could take two files for one.
  EXPECT_EQ(NameKey("link/../x.at"), "link/../x.at");
#endif
  const atloconv::batch::OutputRule here{std::nullopt, {".BMP", ".PNG"}};
  // Without a destination the whole input name is kept and the offset 2 has no effect.
  EXPECT_EQ(OutputName("a/b/x.at", 2, here), "a/b/x.at.BMP");
  EXPECT_EQ(OutputName("a/b/x.at", 2, here, 0, 1), "a/b/x.at.PNG");
  EXPECT_EQ(OutputName("a/b/x.at", 2, {"out", {".BMP"}}), "out/b/x.at.BMP");
  EXPECT_EQ(OutputName("a/b/x.at", 2, {"out/", {".BMP"}}), "out/b/x.at.BMP");
  // The 10 is the length of "a/p.tar.gz". From offset 2 that leaves "p.tar.gz", which loses its
  // extensions and becomes the folder "p".
  EXPECT_EQ(OutputName("a/p.tar.gz/in/x.at", 2, {"out", {".BMP"}}, 10), "out/p/in/x.at.BMP");
}

TEST(BatchNames, ChecksDropRepeatsAndBmpsAndRefuseSharedNamesEvenWhenHashesCollide) {
  struct Case {
    const char* what;
    std::vector<Name> names;
    std::optional<std::string> destination;
    // One flag per name, in the order of `names`; compared only when `error` is empty.
    std::vector<bool> drop;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one input under three names", {{"a/x.at", 2}, {"a/./x.at", 2}, {"a//x.at", 2}}, {}, {false, true, true}, ""},
      {"a name through a link's parent is another input", {{"s/../x.at"}, {"x.at"}}, {}, {false, false}, ""},
      {"two inputs for one BMP under -o",
       {{"a/top.at", 2}, {"b/top.at", 2}},
       "out",
       {false, false},
       "\"a/top.at\" and \"b/top.at\" would both be written to \"out/top.at.BMP\""},
      {"a BMP found in a folder is left out", {{"t/x.at", 2}, {"t/x.at.BMP", 2}}, {}, {false, true}, ""},
      {"a BMP named on the command line is an error",
       {{"t/x.at", 2}, {"t/x.at.BMP", 2, true}},
       {},
       {false, false},
       "\"t/x.at.BMP\" is the BMP of \"t/x.at\""},
      {"a failure of the walk has no BMP to share",
       {{"t/x.at", 2}, {"t/x.at.BMP", 2, false, true}},
       {},
       {false, true},
       ""},
  };
  for (const Case& c : cases) {
    for (const bool colliding : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (colliding ? " (every hash the same)" : ""));
      const Names names(c.names, c.destination);
      std::vector<bool> drop;
      // Both hashes must give the same error and the same drops.
      const std::string error = CheckNames(names, drop, colliding ? Colliding : atloconv::batch::HashKey);
      EXPECT_EQ(error, c.error);
      if (c.error.empty()) {
        EXPECT_EQ(drop, c.drop);
      }
    }
  }
}

TEST(BatchSummary, FailuresAreGroupedByTheirReasonWithoutTheirNames) {
  using atloconv::batch::Failure;
  using atloconv::batch::Outcome;
  using atloconv::batch::Result;
  // A file's failure, as data.
  Failure open;
  open.id = atlo::IDS_ERR_FILE;
  open.operation = "open";
  open.reason = "No such file or directory";
  open.system_error = 2;
  Result a;
  atloconv::batch::SetOutcome(a, Outcome::kLoadFailed, "some/long/name.at", std::move(open));
  EXPECT_EQ(a.status, "Cannot open \"some/long/name.at\": No such file or directory.");
  // Without the name, missing files of different names share one reason and are counted together.
  EXPECT_EQ(atloconv::batch::ReasonOf(a), "Cannot open: No such file or directory.");
  // A format's failure: its message.
  Result b;
  atloconv::batch::SetOutcome(b, Outcome::kLoadFailed, "x.at", atloconv::batch::MessageOnly(atlo::IDS_ERR_TRUNCATED));
  // This message holds no file name, so the reason is the whole text.
  EXPECT_EQ(atloconv::batch::ReasonOf(b), atlo::MessageText(atlo::IDS_ERR_TRUNCATED));
  // A file's failure that came as a text alone (a pack's refused member).
  Failure text = atloconv::batch::MessageOnly(atlo::IDS_ERR_FILE);
  // Two quoted parts: the file's name, which has to go, and the "..", which has to stay.
  text.reason = "Cannot read \"p.zip/../x.at\": its name has a \"..\" component.";
  Result c;
  atloconv::batch::SetOutcome(c, Outcome::kLoadFailed, "p.zip/../x.at", std::move(text));
  EXPECT_EQ(atloconv::batch::ReasonOf(c), "Cannot read: its name has a \"..\" component.");
}

}  // namespace
