// The HTML of one folder's gallery page: plain HTML and CSS that a browser
// shows from file:// with no server, no network and no script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace atloconv::batch::gallery {

// The page's name in each folder.
inline constexpr char kPageName[] = "index.html";
// What marks a page as this program's own (and so one it may replace).
inline constexpr char kGeneratorMark[] = "<meta name=\"generator\" content=\"atloconv-batch\">";

// One picture of the folder.
struct PageEntry {
  std::string name;        // the input's file name
  std::string output;      // the file name of its BMP in the folder
  std::int32_t width = 0;  // cells; 0: no picture to show
  std::int32_t height = 0;
  std::int32_t font_height = 0;
  bool picture = false;  // its BMP and thumbnail are there
  std::string note;      // its load or save failure, or why it has no picture
  bool failed = false;   // `note` is a failure
};

struct PageFolder {
  // The folders' names from the gallery's top down to this one (the top's
  // name alone for the top page); each but the last links to its page.
  std::vector<std::string> trail;
  std::vector<std::string> subfolders;  // names of the folders below with pages, in order
  std::vector<PageEntry> entries;       // in order
};

// The whole page, UTF-8 whatever bytes the names hold.
std::string PageHtml(const PageFolder& folder);

}  // namespace atloconv::batch::gallery
