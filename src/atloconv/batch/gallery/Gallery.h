// The gallery's pages: an index.html in each output folder, and in each
// folder between one and the top of the outputs (-o's folder, or a SOURCE
// folder), made on the main thread once every input's result is in.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "batch/Options.h"
#include "batch/Result.h"
#include "batch/gallery/Page.h"

namespace atloconv::batch::gallery {

class Gallery {
 public:
  explicit Gallery(const Options& options);

  // Puts the picture of `result` on its folder's page (nothing for a folder
  // that could not be read, which has no output).
  void Take(const Result& result);

  // Writes every page through the batch's output path, committed as the
  // BMPs are (see CommitOutputs), on the calling thread. Calls
  // `failed(page, status)` for each page not written, among them an
  // index.html that this program did not make, which is left as it is.
  // Throws only std::bad_alloc.
  void WritePages(const std::function<void(const std::string&, const std::string&)>& failed);

 private:
  struct Folder {
    std::string name;     // as the outputs give it ("." for the current folder)
    std::string input;    // of one of its pictures, for the rules of the page's name
    std::string archive;  // the pack that input is a member of, if any
    std::vector<PageEntry> entries;
    std::vector<std::string> subfolders;
    bool up = false;  // its parent has a page
  };

  Folder& FolderOf(const std::string& name);
  void AddFoldersBetween();
  void Link();
  PageFolder PageOf(const std::string& key, Folder& folder) const;

  const Options& options_;
  std::vector<std::string> tops_;          // the keys of -o's folder or the SOURCE folders
  std::map<std::string, Folder> folders_;  // by key: the folder's absolute name
};

}  // namespace atloconv::batch::gallery
