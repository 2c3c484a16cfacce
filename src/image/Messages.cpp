/*
 * Turns message ids into fixed texts; a failure raised through Fail carries just its id until
 * SetStatus looks the words up here.
 */
#include <atloconv/AtloImage.h>

namespace atlo {

// Returns string literals, so the pointer stays valid until the program ends and the caller frees
// nothing. Nothing is allocated, so the lookup still works once memory has run out.
const char* MessageText(unsigned id) noexcept {
  switch (id) {
    case IDS_OK:
      return "OK";
    case IDS_ERR_ID_MISMATCH:
      return "Not an Atlo file (ID mismatch).";
    case IDS_ERR_DIMENSIONS:
      return "Invalid Atlo (Width and Height must both be equal or different from 0).";
    case IDS_ERR_FONT_SIZE:
      return "Invalid Atlo (Invalid font size).";
    case IDS_ERR_FLAGS:
      return "Invalid Atlo (Invalid flags).";
    case IDS_ERR_FONT_HEIGHT_NEEDS_FONT:
      return "Invalid Atlo (Atlo with a font size other than 16 needs a custom font).";
    case IDS_ERR_512_NEEDS_FONT:
      return "Invalid Atlo (Atlo with a 512 character font needs a custom font).";
    case IDS_ERR_PALETTE_VALUE:
      return "Invalid Atlo (Invalid palette value).";
    case IDS_ERR_LINE_OVERRUN:
      return "Invalid Atlo (Image compression causes line overrun).";
    case IDS_ERR_TRUNCATED:
      return "Invalid Atlo (Unexpected end of file).";
    case IDS_ERR_OUT_OF_MEMORY:
      return "Not enough memory to load the Atlo.";
    case IDS_ERR_NO_IMAGE:
      return "Atlo has no image, can't save to BMP.";
    case IDS_ERR_BMP_TOO_LARGE:
      return "Atlo is too large to save as BMP.";
    case IDS_ERR_SAVE_OUT_OF_MEMORY:
      return "Not enough memory to save the BMP.";
    case IDS_ERR_IMAGE_INCONSISTENT:
      return "Atlo image is inconsistent, cannot save as BMP.";
    default:
      // An unknown id gives an empty text rather than null, so SetStatus can assign the result
      // unchecked.
      return "";
  }
}

}  // namespace atlo
