/*
 * Builds a folder's page as one string, from top to bottom: the head with its style, the trail of
 * parent folders, the links to subfolders, then a card for each entry. The helpers only append to
 * that string and keep no state, so the order of calls in PageHtml is the order on the page. Names
 * and notes go through AppendHtmlText where they are shown and AppendUrlSegment where they are
 * linked; only fixed strings and numbers are appended directly.
 */
#include "batch/gallery/Page.h"

#include "batch/gallery/Markup.h"
#include "batch/gallery/Thumbnail.h"

namespace atloconv::batch::gallery {

namespace {

// Dark, as the pictures' own backgrounds mostly are; a grid of cards that
// keeps every thumbnail at its own size, a tall one cut at the card's
// foot.
constexpr char kStyle[] =
    "<style>\n"
    ":root{color-scheme:dark}\n"
    "body{margin:0;padding:1rem 1.5rem 2rem;background:#18181c;color:#e4e4e4;"
    "font:15px/1.4 system-ui,sans-serif}\n"
    "a{color:#8ac6ff}\n"
    "h1{font-size:1.4rem;font-weight:600;margin:.2rem 0 1rem;overflow-wrap:anywhere}\n"
    "h1 a{text-decoration:none}\n"
    ".folders{list-style:none;padding:0;margin:0 0 1.2rem;display:flex;flex-wrap:wrap;gap:.5rem}\n"
    ".folders a{display:block;padding:.3rem .8rem;background:#2a2a31;border-radius:4px;text-decoration:none;"
    "overflow-wrap:anywhere}\n"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(344px,1fr));gap:1rem}\n"
    "figure{margin:0;padding:12px;background:#25252b;border-radius:6px}\n"
    ".thumb{display:flex;justify-content:center;align-items:flex-start;max-height:480px;overflow:hidden;"
    "background:#000}\n"
    ".thumb img{display:block;max-width:100%;height:auto}\n"
    ".none{display:flex;align-items:center;justify-content:center;height:120px;background:#1f1f24;color:#888}\n"
    "figcaption{margin-top:.5rem;overflow-wrap:anywhere}\n"
    ".cells{color:#aaa;margin-left:.5rem;white-space:nowrap}\n"
    ".note{color:#bbb;margin-top:.3rem}\n"
    ".failed .note{color:#ff8a80}\n"
    "</style>\n";

// Each level climbs one folder: 2 levels give "../../" before the page's name, 0 the page in the
// same folder.
void AppendUp(std::string& out, std::size_t levels) {
  for (std::size_t i = 0; i < levels; ++i) out += "../";
  out += kPageName;
}

void AppendTrail(std::string& out, const std::vector<std::string>& trail) {
  out += "<h1>";
  for (std::size_t i = 0; i < trail.size(); ++i) {
    if (i != 0) out += " / ";
    // In a trail of three names the first links 2 levels up and the second 1; the last is the page
    // itself, so it stays plain text.
    if (i + 1 < trail.size()) {
      out += "<a href=\"";
      AppendUp(out, trail.size() - 1 - i);
      out += "\">";
      AppendHtmlText(out, trail[i]);
      out += "</a>";
    } else {
      AppendHtmlText(out, trail[i]);
    }
  }
  out += "</h1>\n";
}

void AppendFolders(std::string& out, const std::vector<std::string>& subfolders) {
  if (subfolders.empty()) return;
  out += "<ul class=\"folders\">\n";
  for (const std::string& name : subfolders) {
    out += "<li><a href=\"";
    // The slash is added after encoding, as the encoder would turn it into %2F.
    AppendUrlSegment(out, name);
    out += '/';
    out += kPageName;
    out += "\">";
    AppendHtmlText(out, name);
    out += "/</a></li>\n";
  }
  out += "</ul>\n";
}

void AppendPicture(std::string& out, const PageEntry& entry) {
  // Worked out from the cell counts, without opening the thumbnail. MakeThumbnail sizes its PNG
  // with the same function, so the attributes match the file and the browser can lay out the grid
  // before images load. 80 by 25 cells with a font height of 16 are 640 by 400 pixels before any
  // scaling.
  const ThumbnailSize size = ThumbnailOfCells(entry.width, entry.height, entry.font_height);
  out += "<a class=\"thumb\" href=\"";
  AppendUrlSegment(out, entry.output);
  out += "\"><img src=\"";
  out += kThumbnailFolder;
  out += '/';
  // The suffix is added to the input's full name before encoding, so "a.ans" gives "a.ans.png" and
  // stays apart from the thumbnail of "a.bin".
  AppendUrlSegment(out, ThumbnailLeaf(entry.name));
  out += "\" width=\"" + std::to_string(size.width) + "\" height=\"" + std::to_string(size.height) + "\" alt=\"";
  AppendHtmlText(out, entry.name);
  out += "\"></a>\n";
}

void AppendEntry(std::string& out, const PageEntry& entry) {
  out += entry.failed ? "<figure class=\"failed\">\n" : "<figure>\n";
  if (entry.picture) {
    AppendPicture(out, entry);
  } else {
    out += "<div class=\"none\">no picture</div>\n";
  }
  out += "<figcaption>";
  if (entry.picture) {
    out += "<a class=\"name\" href=\"";
    AppendUrlSegment(out, entry.output);
    out += "\">";
    AppendHtmlText(out, entry.name);
    // C3 97 is the multiplication sign in UTF-8; the space after it also ends the hex escape.
    out += "</a><span class=\"cells\">" + std::to_string(entry.width) + " \xC3\x97 " + std::to_string(entry.height) +
           " cells</span>";
  } else {
    out += "<span class=\"name\">";
    AppendHtmlText(out, entry.name);
    out += "</span>";
  }
  if (!entry.note.empty()) {
    out += "<div class=\"note\">";
    AppendHtmlText(out, entry.note);
    out += "</div>";
  }
  out += "</figcaption>\n</figure>\n";
}

}  // namespace

std::string PageHtml(const PageFolder& folder) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n";
  // The mark has to stay ahead of the title: Gallery looks for it only in the first 1,024 bytes of
  // an existing page, and the title grows with the folder names. Pushed beyond that, the page
  // would be taken for someone else's and no longer be replaced.
  out += kGeneratorMark;
  // No script belongs on the page: should a name ever get past the escapes,
  // it runs nothing.
  out +=
      "\n<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>";
  for (std::size_t i = 0; i < folder.trail.size(); ++i) {
    if (i != 0) out += " / ";
    AppendHtmlText(out, folder.trail[i]);
  }
  out += "</title>\n";
  out += kStyle;
  out += "</head>\n<body>\n";
  AppendTrail(out, folder.trail);
  AppendFolders(out, folder.subfolders);
  out += "<main class=\"grid\">\n";
  for (const PageEntry& entry : folder.entries) AppendEntry(out, entry);
  out += "</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace atloconv::batch::gallery
