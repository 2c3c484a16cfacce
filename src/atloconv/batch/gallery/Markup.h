// File names as the gallery's pages hold them: as text and as links. A name
// is data, never markup, and may be any bytes (POSIX names need not be
// UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace atloconv::batch::gallery {

// Appends `text` to `out` as HTML text that is also safe inside a quoted
// attribute value: & < > " ' as character references, valid UTF-8 as it is,
// each byte that is not part of a valid UTF-8 character as U+FFFD, the C0
// controls and DEL as their pictures (U+2400 onwards, U+2421), the C1
// controls as U+FFFD. So any name gives valid UTF-8 without markup.
void AppendHtmlText(std::string& out, std::string_view text);

// Appends `segment` (one component of a path) to `out` percent-encoded as a
// relative URL's path segment: every byte but the letters, digits and - . _ ~
// as %XX, so that no name reads as a scheme, a query, a fragment or a
// separator, and a browser finds the file of exactly those bytes.
void AppendUrlSegment(std::string& out, std::string_view segment);

}  // namespace atloconv::batch::gallery
