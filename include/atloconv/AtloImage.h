// The Atlo picture document: a grid of text-mode character cells with the
// palette and font needed to draw them, and the status of the last file
// operation. This is the library's C++ header (atloconv.h is its C one): a
// program that loads an Atlo file and saves it as a BMP needs nothing else.
//
// ABI: the shared library (libatlo.so.1) exports the C interface, which is
// the one it keeps growing, and, frozen as 1.0.0 had it, the C++ interface
// of 1.0 (every class below and MessageText, g_DefaultPalette,
// g_DefaultFont and LibraryVersion), so that programs built against 1.0
// keep running. The classes keep their 1.0 size and layout. The functions
// the C++ interface gained since (the "Since 1.1" section at the end) are
// exported under ATLO_1.2 (1.1.0 had them in the static library only).
#pragma once

#include <atloconv/Export.h>
#include <atloconv/Version.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace atlo {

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
// Since 1.1: a header over a caller's limit (see Limits); a report that
// cancelled its call; a caller's read or write callback that failed (C);
// and the ids without a fixed text: a file's (or a caller's source's or
// sink's) failure and a refused argument (C).
inline constexpr unsigned IDS_ERR_CELL_LIMIT = 1010;
inline constexpr unsigned IDS_ERR_BMP_LIMIT = 1011;
inline constexpr unsigned IDS_ERR_CANCELLED = 1202;
inline constexpr unsigned IDS_ERR_READ_CALLBACK = 1203;
inline constexpr unsigned IDS_ERR_WRITE_CALLBACK = 1204;
inline constexpr unsigned IDS_ERR_FILE = 1200;
inline constexpr unsigned IDS_ERR_ARGUMENT = 1201;
// Since 1.2: the PNG save's refusals and failures (see SavePng), each the
// BMP's with PNG in its text, and a library built without PNG support.
inline constexpr unsigned IDS_ERR_NO_PNG_SUPPORT = 1104;
inline constexpr unsigned IDS_ERR_PNG_NO_IMAGE = 1105;
inline constexpr unsigned IDS_ERR_PNG_TOO_LARGE = 1106;
inline constexpr unsigned IDS_ERR_PNG_OUT_OF_MEMORY = 1107;
inline constexpr unsigned IDS_ERR_PNG_INCONSISTENT = 1108;
inline constexpr unsigned IDS_ERR_PNG_ENCODER = 1109;

// Returns the status text of message `id`, or an empty text for an id that is
// not in the table (IDS_ERR_FILE and IDS_ERR_ARGUMENT have none). The texts
// are static and never change.
ATLO_API const char* MessageText(unsigned id) noexcept;

// The built-in palette, 0x00BBGGRR per colour index, and the built-in IBM VGA
// 8x16 code page 437 font, glyph g at byte g * 16.
extern ATLO_API const std::array<std::uint32_t, 16> g_DefaultPalette;
extern ATLO_API const std::uint8_t g_DefaultFont[4096];

// The glyph bitmaps an image draws with: either a borrowed static table (the
// built-in font) or a buffer the image owns, with its size in bytes, so that
// a save can check that every glyph the image can select is there. Converts
// to the raw pointer only explicitly (get()).
class ATLO_API FontPointer {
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

// The failure of a file or of a caller's source or sink. what() reads
// `Cannot <op> "<name>": <reason>.`, the name as the caller gave it; the text
// is at most 1023 bytes, a name too long for that shortened in its middle
// where "..." stands for the bytes left out. A ReadSource or WriteSink of the
// caller's own reports its failures by throwing one: its text becomes the
// status text of the Load or SaveBmp.
class ATLO_API FileError : public std::exception {
 public:
  // `op` names the operation (open, read, create, write, close, replace),
  // `reason` why it failed. Throws std::bad_alloc.
  FileError(const char* op, const std::string& name, const std::string& reason);

  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// What Load reads from. Load calls Open once, then ReadSome and Length in any
// order, then Close; on a failure it stops calling. Every failure throws
// FileError (std::bad_alloc for memory).
class ATLO_API ReadSource {
 public:
  virtual ~ReadSource() = default;  // closes if still open; reports nothing

  // Begins the read, at the "Open" stage. The default does nothing.
  virtual void Open() {}
  // Reads up to `size` bytes into `data`; returns how many were read, which
  // is 0 only at the end of the input.
  virtual std::size_t ReadSome(std::uint8_t* data, std::size_t size) = 0;
  // The length of the input in bytes (0 where it has none, such as a pipe).
  virtual std::uint64_t Length() = 0;
  // Ends the read; afterwards only Open or destruction is allowed.
  virtual void Close() = 0;
};

// What SaveBmp writes to. SaveBmp calls Open once, then Write, then Commit;
// after a failure of any of them it calls Abandon instead. Every failure
// throws FileError (std::bad_alloc for memory).
class ATLO_API WriteSink {
 public:
  virtual ~WriteSink() = default;  // abandons an output not committed

  // Begins the output, at the "Create" stage. The default does nothing.
  virtual void Open() {}
  // Stores all `size` bytes, or throws.
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Completes the output and puts it in place; afterwards only Open or
  // destruction is allowed.
  virtual void Commit() = 0;
  // Gives up an output that was not committed: closes it, ignoring errors,
  // and removes what was written when that can be done without touching an
  // earlier output of the same name. Also called when nothing was opened.
  virtual void Abandon() noexcept = 0;
};

// Bytes in memory as a source; the caller keeps them alive and unchanged
// while the source is read.
class ATLO_API MemorySource final : public ReadSource {
 public:
  MemorySource(const void* data, std::size_t size) noexcept;

  void Open() override;
  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override;
  std::uint64_t Length() override;
  void Close() override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// A sink that collects the output in memory: after a successful SaveBmp,
// bytes() is the whole BMP; after a failure it is empty.
class ATLO_API MemorySink final : public WriteSink {
 public:
  MemorySink() noexcept = default;

  void Open() override;
  void Write(const std::uint8_t* data, std::size_t size) override;
  void Commit() override;
  void Abandon() noexcept override;

  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
  // Moves the bytes out, leaving the sink empty.
  std::vector<std::uint8_t> Take() noexcept { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// What a program that undoes interrupted writes hears from a FileSink: the
// library itself handles no signal and keeps no table of outputs, so a
// program that wants an interruption to leave nothing behind keeps its own
// and fills it from these calls. Every call comes on the saving thread, from
// Open, Commit or Abandon, and must not throw; a program with no
// interruption handling needs none of this.
class ATLO_API FileSinkHooks {
 public:
  virtual ~FileSinkHooks() = default;

  // Bracket the creation of the temporary file, with ArmRemove in between
  // when it was created: a program blocks its interruption signals from
  // EnterCreate to LeaveCreate, so that no such file exists unarmed. Each
  // write of a file written in place (ArmTruncate) is bracketed the same
  // way, so that a program can empty the file only between writes. Always
  // called as a pair.
  virtual void EnterCreate() noexcept {}
  virtual void LeaveCreate() noexcept {}
  // The sink holds a temporary file; until Disarm, an interrupted process
  // should remove it. The two arguments name it differently on the two
  // systems:
  // - POSIX: `folder` is an open folder descriptor that stays open until
  //   Disarm and `name` is one component in it: unlinkat(folder, name, 0).
  // - Windows: `folder` is -1 and `name` is the whole path in UTF-8, to be
  //   made UTF-16 for DeleteFileW.
  virtual void ArmRemove(int folder, const char* name) noexcept { (void)folder, (void)name; }
  // The sink writes an existing file in place through `descriptor` (POSIX);
  // until Disarm, an interrupted process should cut it to length 0.
  virtual void ArmTruncate(int descriptor) noexcept { (void)descriptor; }
  // Nothing is left to undo: the output was committed or given up.
  virtual void Disarm() noexcept {}
  // The output is open, as a descriptor on POSIX or a HANDLE on Windows
  // (the temporary file, the file written in place, or the device or pipe),
  // so that the program can tell where the bytes go (standard output, say).
  // Called at Open, once the output is open and before the first byte.
  virtual void Opened(std::intptr_t handle) noexcept { (void)handle; }
};

// The file `name` as a source: opened for reading at Open, others may read it
// meanwhile. Names are the system's bytes on POSIX and UTF-8 on Windows.
class ATLO_API FileSource final : public ReadSource {
 public:
  explicit FileSource(std::string name);
  ~FileSource() override;

  void Open() override;
  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override;
  std::uint64_t Length() override;
  void Close() override;

 private:
  std::string name_;
  std::unique_ptr<ReadSource> file_;
};

// The file `name` as a sink, replaced safely: the bytes go to a temporary
// file in the same folder that Commit puts in place under the name (a device
// or pipe is written directly, and a file whose folder refuses the replace
// in place, under an exclusive lock); a failure leaves an earlier file of
// that name as it was. `hooks`, when not null, hears what an interruption
// would have to undo and must outlive the sink.
class ATLO_API FileSink final : public WriteSink {
 public:
  explicit FileSink(std::string name, FileSinkHooks* hooks = nullptr);
  ~FileSink() override;

  void Open() override;
  void Write(const std::uint8_t* data, std::size_t size) override;
  void Commit() override;
  void Abandon() noexcept override;

 private:
  std::string name_;
  FileSinkHooks* hooks_;
  std::unique_ptr<WriteSink> file_;
};

// One Atlo picture. The members are public and read directly by callers; only
// Load and SaveBmp change them, apart from Reset.
//
// Threads: an image belongs to one thread at a time. Different images may be
// loaded and saved on different threads at once: the library keeps no
// process-wide state but a render-kernel choice made once (thread-safe); it
// installs no signal handler, masks no signal (a program does that through
// FileSinkHooks) and never changes process-wide settings such as the umask.
// File names are the system's bytes on POSIX and UTF-8 on Windows, where they
// reach the system through its wide calls.
//
// Invariants after Reset and after every successful Load: m_nWidth and
// m_nHeight are both 0 (and m_Rows is empty) or both non-zero (and m_Rows has
// m_nHeight buffers of m_nWidth cells); m_bDefaultFont implies the built-in
// font with height 16 and 256 glyphs. The one exception is a picture too
// large for any BMP (m_nWidth x m_nHeight x m_nFontHeight above 1,073,741,794
// cell lines, which 32-bit BMP sizes cannot hold): Load reads and checks all
// of it as usual but keeps no cells, so it costs no memory for them. It then
// succeeds with every member set but m_Rows, which is empty, and SaveBmp
// refuses it as too large.
class ATLO_API CAtloImage {
 public:
  // One entry per character row, top row first, each exactly m_nWidth cells.
  std::vector<std::unique_ptr<TextCell[]>> m_Rows;
  std::int32_t m_nWidth = 0;                  // cells per row, 0..65535
  std::int32_t m_nHeight = 0;                 // rows, 0..65535
  std::array<std::uint32_t, 16> m_Palette{};  // 0x00BBGGRR per colour index
  bool m_bDefaultPalette = true;              // m_Palette is the built-in palette
  bool m_bBlink = true;                       // attribute bit 7 blinks
  // Since 1.1, set with m_strStatus: the system's error number of a file
  // failure (errno on POSIX, GetLastError on Windows), 0 for any other
  // status. In what was padding in 1.0, as m_nStatusId.
  std::int32_t m_nSystemError = 0;
  FontPointer m_pFont;              // glyph g at byte g * m_nFontHeight
  std::int32_t m_nFontHeight = 16;  // scan lines per glyph, 1..32
  bool m_b512Chars = false;         // 512 glyphs; attribute bit 3 picks the bank
  bool m_bDefaultFont = true;       // m_pFont is g_DefaultFont
  // Since 1.1, set with m_strStatus: its message id (IDS_; 0 before the
  // first load or save). In what was padding in 1.0, so that the class keeps
  // its size and the offsets of its members.
  std::uint16_t m_nStatusId = 0;
  std::string m_strStatus;  // "OK" or the last failure's text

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
  bool Load(const char* name, ProgressProc progress) noexcept;
  // The same, reading from `source`.
  bool Load(ReadSource& source, ProgressProc progress) noexcept;

  // Writes the picture as a 4-bit BMP to `name`. Returns true when the whole
  // file has been written and closed (status "OK"). A refused save (no cells,
  // too large, no memory, or members that contradict each other: a row table
  // that is not m_nHeight rows of cells, a font height outside 1..32, a font
  // smaller than its glyphs) changes only the status and reports nothing; a failed write leaves any
  // earlier file of that name as it was, removes what it wrote and resets the
  // image. Throws nothing.
  bool SaveBmp(const char* name, ProgressProc progress) noexcept;
  // The same, writing to `sink`, which is abandoned on failure.
  bool SaveBmp(WriteSink& sink, ProgressProc progress) noexcept;

  // A copy of the status text.
  std::string GetStatusText() const { return m_strStatus; }
};

// ---- Since 1.1 -------------------------------------------------------------
// 1.1.0 had these in the static library only; the shared library exports
// the functions too, under the version node ATLO_1.2 (cmake/libatlo.map), so
// that a program built against it links as one built against the static
// one does. Their structs keep their layout from here on: what they gain
// comes as new calls.

// Limits on what a load (and a probe) accepts, checked at the header before
// anything is allocated for the picture; 0 means no limit. A header over a
// limit fails with IDS_ERR_CELL_LIMIT or IDS_ERR_BMP_LIMIT.
struct Limits {
  std::uint64_t max_cells = 0;      // most width x height cells
  std::uint64_t max_bmp_bytes = 0;  // most bytes of the BMP a save would write
};

// Progress of a call, with the caller's `user`: the values as ProgressProc
// has them. Returning false cancels the call at this report: it then fails
// with IDS_ERR_CANCELLED as any failure of it does. Reports after a failure
// ("ERROR" and the done report) cannot cancel.
using ReportProc = bool (*)(void* user, std::uint32_t kinds, std::int32_t percent, const char* text,
                            std::int32_t current, std::int32_t total);

// The parts of a file failure of the library's own files (FileSource,
// FileSink), which the status text shows as `Cannot <operation> "<name>":
// <reason>.`: the name in full, as the caller gave it.
struct FailureParts {
  const char* operation = nullptr;  // null when the failure had no parts
  std::string name;
  std::string reason;
  int system_error = 0;
};

// What a call takes beyond its image and source or sink.
struct CallOptions {
  Limits limits{};                  // a load's and a probe's
  ProgressProc progress = nullptr;  // reports as Load has them, when set
  ReportProc report = nullptr;      // otherwise reports here, when set
  void* user = nullptr;             // passed to `report`
  // Receives the parts of a file failure (cleared by every call) when not
  // null; should even their copy find no memory, only the status says why.
  FailureParts* failure = nullptr;
};

// CAtloImage::Load and CAtloImage::SaveBmp with `options`.
ATLO_API bool Load(CAtloImage& image, ReadSource& source, const CallOptions& options) noexcept;
ATLO_API bool SaveBmp(CAtloImage& image, WriteSink& sink, const CallOptions& options) noexcept;

// What the header of an Atlo file says.
struct ProbeInfo {
  std::int32_t width = 0;        // cells per row
  std::int32_t height = 0;       // rows
  std::int32_t font_height = 0;  // scan lines of a glyph
  std::int32_t glyphs = 0;       // 256 or 512
  std::uint8_t flags = 0;        // the header's FLAG_ bits
  bool fits_bmp = false;         // a save can write the picture
  std::uint64_t bmp_bytes = 0;   // bytes of its BMP; 0 without cells
  std::uint64_t cell_bytes = 0;  // memory a load takes for the cells
};

// Reads `source` only as far as the header and checks it as a load does,
// with options.limits. Returns true and fills `info` when the load would
// get past the header; otherwise sets the status as that load would and
// clears `info`. The picture is left as it is; the status is the probe's.
ATLO_API bool Probe(CAtloImage& image, ReadSource& source, const CallOptions& options, ProbeInfo& info) noexcept;

// The bytes SaveBmp writes for the picture, or 0 when it would refuse it.
ATLO_API std::uint64_t BmpSize(const CAtloImage& image) noexcept;

// Pixel formats of RenderPixels.
enum class PixelFormat : std::uint8_t {
  kIndex8 = 1,  // one byte a pixel: the colour index, 0..15
  kRgba8 = 2,   // four bytes a pixel: red, green, blue and 255
};

// Renders the scan lines `first` .. `first + count - 1` (top-down; the
// picture is 8 x m_nWidth pixels wide and m_nHeight x m_nFontHeight high)
// into `out`, line i at out + i * stride, with the pixels of the BMP SaveBmp
// writes. Returns IDS_OK, or the reason nothing was written: the id
// SaveBmp would give for a picture without cells or an inconsistent one
// (IDS_ERR_NO_IMAGE, IDS_ERR_IMAGE_INCONSISTENT; a picture too large to have
// kept its cells is inconsistent here), IDS_ERR_ARGUMENT for lines outside
// the picture, a stride shorter than a line, or a null `out` with lines, or
// IDS_ERR_SAVE_OUT_OF_MEMORY when its working memory (about 40 bytes a cell
// of a row) cannot be had. Changes nothing in the image.
ATLO_API unsigned RenderPixels(const CAtloImage& image, PixelFormat format, std::int32_t first, std::int32_t count,
                               std::uint8_t* out, std::size_t stride) noexcept;

// ---- Since 1.2, exported under ATLO_1.2 as well --------------------------

// Compression levels of SavePng: zlib's, from 0 (stored) and 1 (fastest)
// to 9 (smallest), or the default, which is as small as common encoders'
// default PNGs of the same picture.
inline constexpr int PNG_LEVEL_DEFAULT = -1;
inline constexpr int PNG_LEVEL_FAST = 1;
inline constexpr int PNG_LEVEL_MAX = 9;

// True when the library was built with PNG support (libspng); without it
// every PNG save fails with IDS_ERR_NO_PNG_SUPPORT.
ATLO_API bool PngSupported() noexcept;

// Writes the picture to `sink` as a PNG of the BMP's pixels: a palette
// image of 4 bits a pixel with the picture's 16 colours, top scan line
// first, compressed at `level`. Otherwise as SaveBmp with the same options:
// the same reports (the scan lines counted top-down), cancelling, failures
// and status; the refusals have the PNG's ids (IDS_ERR_PNG_NO_IMAGE,
// IDS_ERR_PNG_TOO_LARGE, IDS_ERR_PNG_INCONSISTENT, IDS_ERR_PNG_OUT_OF_MEMORY,
// IDS_ERR_NO_PNG_SUPPORT; IDS_ERR_ARGUMENT for a level outside -1..9). The
// same picture and level always give the same bytes.
ATLO_API bool SavePng(CAtloImage& image, WriteSink& sink, const CallOptions& options,
                      int level = PNG_LEVEL_DEFAULT) noexcept;

// The bytes SavePng writes for the picture at `level`, or 0 when it would
// refuse it (or finds no memory). Counted by encoding the picture without
// storing it: it costs as much time as the save.
ATLO_API std::uint64_t PngSize(const CAtloImage& image, int level = PNG_LEVEL_DEFAULT) noexcept;

}  // namespace atlo
