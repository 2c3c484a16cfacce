// The library's messages: every id with a fixed status text, in one table
// that MessageText, the C interface's ids and the tests all read.
#pragma once

#include <atloconv/AtloImage.h>

#include <array>
#include <string_view>

namespace atlo::image {

// One row of the table. `text` points at a string literal, so the pointer MessageText hands out
// stays valid for the whole run of the program.
struct Message {
  unsigned id;
  const char* text;
};

// The array's length is deduced from its rows, so a new message needs only a row here for
// MessageText to find it. IDS_ERR_FILE and IDS_ERR_ARGUMENT have no row because they have no fixed
// text; looking them up gives an empty string.
inline constexpr std::array kMessages{
    Message{IDS_OK, "OK"},
    Message{IDS_ERR_ID_MISMATCH, "Not an Atlo file (ID mismatch)."},
    Message{IDS_ERR_DIMENSIONS, "Invalid Atlo (Width and Height must both be equal or different from 0)."},
    Message{IDS_ERR_FONT_SIZE, "Invalid Atlo (Invalid font size)."},
    Message{IDS_ERR_FLAGS, "Invalid Atlo (Invalid flags)."},
    Message{IDS_ERR_FONT_HEIGHT_NEEDS_FONT, "Invalid Atlo (Atlo with a font size other than 16 needs a custom font)."},
    Message{IDS_ERR_512_NEEDS_FONT, "Invalid Atlo (Atlo with a 512 character font needs a custom font)."},
    Message{IDS_ERR_PALETTE_VALUE, "Invalid Atlo (Invalid palette value)."},
    Message{IDS_ERR_LINE_OVERRUN, "Invalid Atlo (Image compression causes line overrun)."},
    Message{IDS_ERR_TRUNCATED, "Invalid Atlo (Unexpected end of file)."},
    Message{IDS_ERR_OUT_OF_MEMORY, "Not enough memory to load the Atlo."},
    Message{IDS_ERR_CELL_LIMIT, "Atlo has more cells than the limit set for the load."},
    Message{IDS_ERR_BMP_LIMIT, "Atlo would make a BMP larger than the limit set for the load."},
    Message{IDS_ERR_NO_IMAGE, "Atlo has no image, can't save to BMP."},
    Message{IDS_ERR_BMP_TOO_LARGE, "Atlo is too large to save as BMP."},
    Message{IDS_ERR_SAVE_OUT_OF_MEMORY, "Not enough memory to save the BMP."},
    Message{IDS_ERR_IMAGE_INCONSISTENT, "Atlo image is inconsistent, cannot save as BMP."},
    Message{IDS_ERR_NO_PNG_SUPPORT, "This build of the library has no PNG support."},
    Message{IDS_ERR_PNG_NO_IMAGE, "Atlo has no image, can't save to PNG."},
    Message{IDS_ERR_PNG_TOO_LARGE, "Atlo is too large to save as PNG."},
    Message{IDS_ERR_PNG_OUT_OF_MEMORY, "Not enough memory to save the PNG."},
    Message{IDS_ERR_PNG_INCONSISTENT, "Atlo image is inconsistent, cannot save as PNG."},
    Message{IDS_ERR_PNG_ENCODER, "The PNG encoder failed."},
    Message{IDS_ERR_CANCELLED, "Cancelled by the caller."},
    Message{IDS_ERR_READ_CALLBACK, "Cannot read the input: the read callback failed."},
    Message{IDS_ERR_WRITE_CALLBACK, "Cannot write the output: the write callback failed."},
};

// Each id once, and none of the ids without a fixed text.
constexpr bool IdsAreDistinct() {
  // Each row is compared with the later ones only, which still covers every pair once: rows 0 and
  // 2 meet at i = 0, j = 2, and need not meet again at i = 2.
  for (std::size_t i = 0; i < kMessages.size(); ++i) {
    // Zero is refused as well: it is the id that a row written as an empty Message{} would have.
    if (kMessages[i].id == IDS_ERR_FILE || kMessages[i].id == IDS_ERR_ARGUMENT || kMessages[i].id == 0) return false;
    for (std::size_t j = i + 1; j < kMessages.size(); ++j) {
      if (kMessages[i].id == kMessages[j].id) return false;
    }
  }
  return true;
}
// Evaluated by the compiler, so a repeated id stops the build. At run time it would go unnoticed:
// MessageText returns the first match and would never reach the second text.
static_assert(IdsAreDistinct());

}  // namespace atlo::image
