#include <atloconv/AtloImage.h>

#include <cstddef>

namespace atlo {

#if defined(__x86_64__) && defined(__linux__)
// The layout of 1.0.0 on the one system with a shared library, which
// programs built against it rely on (abi/ checks it too): 1.1's members sit
// in what was padding.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(CAtloImage) == 176 && offsetof(CAtloImage, m_pFont) == 112 &&
              offsetof(CAtloImage, m_strStatus) == 144 && offsetof(CAtloImage, m_nSystemError) == 108 &&
              offsetof(CAtloImage, m_nStatusId) == 142);
#pragma GCC diagnostic pop
#endif

CAtloImage::CAtloImage() { Reset(); }

CAtloImage::~CAtloImage() { Reset(); }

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
