// The Atlo picture document: a grid of text-mode character cells with the
// palette and font needed to draw them, and the status text of the last file
// operation. This is the library's one public header: a program that loads an
// Atlo file and saves it as a BMP needs nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAtloImage;

// One character cell as stored in the file: the character code, then the
// attribute. Attribute bits 0-3 are the foreground colour index, bits 4-7 the
// background colour index; bit 7 blinks when the image's m_bBlink is set, and
// bit 3 selects glyphs 256-511 when its m_b512Chars is set.
struct TextCell {
  std::uint8_t m_Char;
  std::uint8_t m_Attr;
};
static_assert(sizeof(TextCell) == 2, "a cell is exactly the two file bytes");

// Progress callback of Load and SaveBmp, called synchronously between their
// steps. `kinds` is a set of PROGRESS_ bits; values the bits do not cover are
// 0 and `text` is null unless PROGRESS_TEXT is set.
using ProgressProc = void (*)(CAtloImage* image, std::uint32_t kinds, std::int32_t percent, const char* text,
                              std::int32_t current, std::int32_t total);

inline constexpr std::uint32_t PROGRESS_PERCENT = 1;  // percent is 0..100
inline constexpr std::uint32_t PROGRESS_TEXT = 2;     // text names a new stage
inline constexpr std::uint32_t PROGRESS_COUNT = 4;    // current of total
inline constexpr std::uint32_t PROGRESS_DONE = 8;     // last report of a call

// Header flag bits of an Atlo file.
inline constexpr std::uint8_t FLAG_PALETTE = 0x01;
inline constexpr std::uint8_t FLAG_FONT = 0x02;
inline constexpr std::uint8_t FLAG_COMPRESSED = 0x04;
inline constexpr std::uint8_t FLAG_NO_BLINK = 0x08;
inline constexpr std::uint8_t FLAG_512_CHARS = 0x10;

// Run types of a compressed row: bits 7-6 of the run byte.
inline constexpr std::uint8_t RUN_LITERAL = 0;  // n cells follow
inline constexpr std::uint8_t RUN_CHAR = 1;     // one character, n attributes
inline constexpr std::uint8_t RUN_ATTR = 2;     // one attribute, n characters
inline constexpr std::uint8_t RUN_BOTH = 3;     // one cell, repeated n times

// Message ids: the keys of the status texts (see MessageText).
inline constexpr unsigned IDS_OK = 1;
inline constexpr unsigned IDS_ERR_ID_MISMATCH = 1000;
inline constexpr unsigned IDS_ERR_DIMENSIONS = 1001;
inline constexpr unsigned IDS_ERR_FONT_SIZE = 1002;
inline constexpr unsigned IDS_ERR_FLAGS = 1003;
inline constexpr unsigned IDS_ERR_FONT_HEIGHT_NEEDS_FONT = 1004;
inline constexpr unsigned IDS_ERR_512_NEEDS_FONT = 1005;
inline constexpr unsigned IDS_ERR_PALETTE_VALUE = 1006;
inline constexpr unsigned IDS_ERR_LINE_OVERRUN = 1007;
inline constexpr unsigned IDS_ERR_TRUNCATED = 1008;
inline constexpr unsigned IDS_ERR_OUT_OF_MEMORY = 1009;
inline constexpr unsigned IDS_ERR_NO_IMAGE = 1100;
inline constexpr unsigned IDS_ERR_BMP_TOO_LARGE = 1101;
inline constexpr unsigned IDS_ERR_SAVE_OUT_OF_MEMORY = 1102;
inline constexpr unsigned IDS_ERR_IMAGE_INCONSISTENT = 1103;

// Returns the status text of message `id`, or an empty text for an id that is
// not in the table. The texts are static and never change.
const char* MessageText(unsigned id) noexcept;

// The built-in palette, 0x00BBGGRR per colour index, and the built-in IBM VGA
// 8x16 code page 437 font, glyph g at byte g * 16.
extern const std::array<std::uint32_t, 16> g_DefaultPalette;
extern const std::uint8_t g_DefaultFont[4096];

// The glyph bitmaps an image draws with: either a borrowed static table (the
// built-in font) or a buffer the image owns, with its size in bytes, so that
// a save can check that every glyph the image can select is there. Converts
// to the raw pointer only explicitly (get()).
class FontPointer {
 public:
  FontPointer() noexcept = default;
  FontPointer(const FontPointer&) = delete;
  FontPointer& operator=(const FontPointer&) = delete;

  // Frees an owned buffer and points at `table` of `size` bytes, which must
  // outlive the image.
  void Borrow(const std::uint8_t* table, std::size_t size) noexcept;
  // Frees an owned buffer and takes a new one of `size` bytes, not cleared.
  // Throws std::bad_alloc; on failure the pointer is null.
  std::uint8_t* Allocate(std::size_t size);
  // True when the bytes belong to this pointer.
  bool IsOwned() const noexcept { return owned_ != nullptr; }

  const std::uint8_t* get() const noexcept { return ptr_; }
  explicit operator const std::uint8_t*() const noexcept { return ptr_; }
  // The number of bytes at get(); 0 when it is null.
  std::size_t size() const noexcept { return size_; }

 private:
  const std::uint8_t* ptr_ = nullptr;
  std::size_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> owned_;
};

// One Atlo picture. The members are public and read directly by callers; only
// Load and SaveBmp change them, apart from Reset.
//
// Threads: an image belongs to one thread at a time. Different images may be
// loaded and saved on different threads at once: the library keeps no shared
// state but a render-kernel choice made once (thread-safe) and a fixed table
// of the outputs being written, for a program's interruption handler (see the
// program's platform layer); it never changes process-wide settings such as
// the umask. File names are the system's bytes on POSIX and UTF-8 on
// Windows, where they reach the system through its wide calls.
//
// Invariants after Reset and after every successful Load: m_nWidth and
// m_nHeight are both 0 (and m_Rows is empty) or both non-zero (and m_Rows has
// m_nHeight buffers of m_nWidth cells); m_bDefaultFont implies the built-in
// font with height 16 and 256 glyphs.
class CAtloImage {
 public:
  // One entry per character row, top row first, each exactly m_nWidth cells.
  std::vector<std::unique_ptr<TextCell[]>> m_Rows;
  std::int32_t m_nWidth = 0;                  // cells per row, 0..65535
  std::int32_t m_nHeight = 0;                 // rows, 0..65535
  std::array<std::uint32_t, 16> m_Palette{};  // 0x00BBGGRR per colour index
  bool m_bDefaultPalette = true;              // m_Palette is the built-in palette
  bool m_bBlink = true;                       // attribute bit 7 blinks
  FontPointer m_pFont;                        // glyph g at byte g * m_nFontHeight
  std::int32_t m_nFontHeight = 16;            // scan lines per glyph, 1..32
  bool m_b512Chars = false;                   // 512 glyphs; attribute bit 3 picks the bank
  bool m_bDefaultFont = true;                 // m_pFont is g_DefaultFont
  std::string m_strStatus;                    // "OK" or the last failure's text

  // An empty image: no cells, the built-in palette and font, empty status.
  CAtloImage();
  virtual ~CAtloImage();
  CAtloImage(const CAtloImage&) = delete;
  CAtloImage& operator=(const CAtloImage&) = delete;

  // Frees every row and a loaded font and restores the defaults. Leaves
  // m_strStatus alone, so a failure's text survives the reset after it.
  void Reset() noexcept;

  // Replaces the picture with the Atlo file `name`. Returns true when the
  // whole file was read and accepted (status "OK"); otherwise the status
  // holds the reason and the image is empty. Reports progress to `progress`
  // unless it is null. Throws nothing.
  bool Load(const char* name, ProgressProc progress);

  // Writes the picture as a 4-bit BMP to `name`. Returns true when the whole
  // file has been written and closed (status "OK"). A refused save (no cells,
  // too large, no memory, or members that contradict each other: a row table
  // that is not m_nHeight rows of cells, a font height outside 1..32, a font
  // smaller than its glyphs) changes only the status and reports nothing; a failed write leaves any
  // earlier file of that name as it was, removes what it wrote and resets the
  // image. Throws nothing.
  bool SaveBmp(const char* name, ProgressProc progress);

  // A copy of the status text.
  std::string GetStatusText() const { return m_strStatus; }
};
