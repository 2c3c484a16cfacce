#include "batch/gallery/Gallery.h"

#include <atloconv/AtloImage.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "batch/Committer.h"
#include "batch/DerivedName.h"
#include "batch/PathText.h"
#include "batch/gallery/GalleryFile.h"

namespace atloconv::batch::gallery {

namespace fs = std::filesystem;

namespace {

// The most pages staged at once, each holding its file and folder open.
constexpr std::size_t kPageGroup = 64;

// `path` without "." and ".." where its text allows, and without a
// trailing separator; "." for nothing.
fs::path Normal(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  if (normal.empty()) normal = ".";
  return normal;
}

// The name of the folder that holds the folder `name`, in the same form.
std::string ParentName(const std::string& name) {
  const fs::path path = ToPath(name);
  if (!path.has_filename() || path.filename() == "." || path.filename() == "..") return FromPath(path / "..");
  const fs::path parent = path.parent_path();
  return parent.empty() ? "." : FromPath(parent);
}

// What a folder is known by: its absolute name, as the text gives it.
std::string KeyOf(const fs::path& folder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  return FromPath(Normal(error ? folder : absolute));
}

std::string ParentKey(const std::string& key) { return FromPath(Normal(ToPath(key).parent_path())); }

// The folder's own name in a trail ("/" for the root).
std::string Leaf(const std::string& key) {
  const fs::path path = ToPath(key);
  return path.has_filename() ? FromPath(path.filename()) : key;
}

// Whether `folder` lies below `top` (both keys), not at it.
bool Below(const std::string& folder, const std::string& top) {
  const fs::path inner = ToPath(folder);
  const fs::path outer = ToPath(top);
  auto it = inner.begin();
  for (const fs::path& part : outer) {
    if (it == inner.end() || *it != part) return false;
    ++it;
  }
  return it != inner.end();
}

// False, with the reason in `status`, when `name` holds a file that is not
// one of this program's pages: a page of someone's own is not replaced.
bool Replaceable(const std::string& name, std::string& status) {
  std::ifstream in(ToPath(name), std::ios::binary);
  if (!in) return true;  // none, or one the create will say it cannot replace
  char head[1024];
  in.read(head, sizeof head);
  const std::string_view text(head, static_cast<std::size_t>(in.gcount()));
  if (text.find(kGeneratorMark) != std::string_view::npos) return true;
  status = atlo::FileError("replace", name, "it is not a gallery page of atloconv-batch, so it is kept").what();
  return false;
}

}  // namespace

Gallery::Gallery(const Options& options) : options_(options) {
  if (options.output) {
    tops_.push_back(KeyOf(ToPath(*options.output)));
    return;
  }
  for (const std::string& source : options.sources) {
    std::error_code error;
    if (fs::is_directory(ToPath(source), error)) tops_.push_back(KeyOf(ToPath(source)));
  }
}

Gallery::Folder& Gallery::FolderOf(const std::string& name) {
  Folder& found = folders_[KeyOf(ToPath(name))];
  if (found.name.empty()) found.name = name.empty() ? "." : name;
  return found;
}

void Gallery::Take(const Result& result) {
  if (result.output.empty()) return;
  const fs::path output = ToPath(result.output);
  Folder& folder = FolderOf(FromPath(output.parent_path()));
  if (folder.input.empty()) {
    folder.input = result.input;
    folder.archive = result.archive;
  }
  PageEntry entry;
  entry.name = FromPath(ToPath(result.input).filename());
  // The full picture: the PNG where there is one (--format both).
  entry.output = FromPath(ToPath(result.png_output.empty() ? result.output : result.png_output).filename());
  const bool made = result.outcome == Outcome::kConverted || result.outcome == Outcome::kSkipped;
  entry.picture = made && result.width > 0 && result.height > 0;
  if (entry.picture) {
    entry.width = result.width;
    entry.height = result.height;
    entry.font_height = result.font_height;
  } else {
    entry.note = result.status;
    entry.failed = !made;
  }
  folder.entries.push_back(std::move(entry));
}

void Gallery::AddFoldersBetween() {
  std::vector<std::pair<std::string, std::string>> starts;  // key, name
  for (const auto& [key, folder] : folders_) starts.emplace_back(key, folder.name);
  for (const auto& start : starts) {
    const auto top =
        std::find_if(tops_.begin(), tops_.end(), [&](const std::string& t) { return Below(start.first, t); });
    if (top == tops_.end()) continue;
    std::string name = start.second;
    for (std::string key = start.first; key != *top && Below(key, *top);) {
      key = ParentKey(key);
      name = ParentName(name);
      Folder& folder = folders_[key];
      if (folder.name.empty()) folder.name = name;
    }
  }
}

void Gallery::Link() {
  for (auto& [key, folder] : folders_) {
    const std::string parent = ParentKey(key);
    const auto it = folders_.find(parent);
    if (parent == key || it == folders_.end()) continue;
    it->second.subfolders.push_back(Leaf(key));
    folder.up = true;
  }
}

PageFolder Gallery::PageOf(const std::string& key, Folder& folder) const {
  PageFolder page;
  std::string at = key;
  page.trail.push_back(Leaf(at));
  for (const Folder* here = &folder; here->up;) {
    at = ParentKey(at);
    here = &folders_.at(at);
    page.trail.push_back(Leaf(at));
  }
  std::reverse(page.trail.begin(), page.trail.end());
  page.subfolders = std::move(folder.subfolders);
  std::sort(page.subfolders.begin(), page.subfolders.end());
  page.entries = std::move(folder.entries);
  std::sort(page.entries.begin(), page.entries.end(),
            [](const PageEntry& a, const PageEntry& b) { return a.name < b.name; });
  return page;
}

void Gallery::WritePages(const std::function<void(const std::string&, const std::string&)>& failed) {
  AddFoldersBetween();
  Link();
  // Committed a group at a time as the BMPs are, or each on its own.
  const std::size_t group_size = options_.sync == SyncMethod::kEach ? 1 : kPageGroup;
  std::vector<FinishedOutput> group;
  const auto report = [&failed](Result&& result) {
    if (result.outcome == Outcome::kSaveFailed) failed(result.output, result.status);
  };
  for (auto& [key, folder] : folders_) {
    const std::string name = folder.name == "." ? kPageName : FromPath(ToPath(folder.name) / kPageName);
    std::string status;
    if (!Replaceable(name, status)) {
      failed(name, status);
      continue;
    }
    // The page's name follows the rules of its folder's outputs (a folder
    // between has none and takes the SOURCE's or -o's).
    const atlo::os::DerivedName derived = DerivedPartOf(options_, folder.input, name, folder.archive);
    const std::string html = PageHtml(PageOf(key, folder));
    std::vector<StagedPart> parts;
    if (!WriteGalleryFile(name, derived, reinterpret_cast<const std::uint8_t*>(html.data()), html.size(), parts,
                          status)) {
      failed(name, status);
      continue;
    }
    if (parts.empty()) continue;
    FinishedOutput& finished = group.emplace_back();
    finished.parts = std::move(parts);
    finished.result.output = name;
    finished.start = std::chrono::steady_clock::now();
    if (group.size() == group_size) {
      CommitOutputs(options_.sync, group, report);
      group.clear();
    }
  }
  if (!group.empty()) CommitOutputs(options_.sync, group, report);
}

}  // namespace atloconv::batch::gallery
