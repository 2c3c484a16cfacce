/*
 * Gives an image its empty default state, both at construction and after a failed operation.
 */
#include <atloconv/AtloImage.h>

namespace atlo {

CAtloImage::CAtloImage() { Reset(); }

CAtloImage::~CAtloImage() { Reset(); }

// Leaves m_strStatus alone, because RunGuarded stores the failure text before it resets.
void CAtloImage::Reset() noexcept {
  m_Rows.clear();
  m_nWidth = 0;
  m_nHeight = 0;
  m_Palette = g_DefaultPalette;
  m_bDefaultPalette = true;
  m_bBlink = true;
  m_pFont.Borrow(g_DefaultFont, sizeof g_DefaultFont);
  m_nFontHeight = 16;
  m_b512Chars = false;
  m_bDefaultFont = true;
}

}  // namespace atlo
