/* The C interface of the Atloconv library: load an Atlo picture from a file,
   memory or a read callback and save it as a 4-bit BMP to a file, memory or
   a write callback, or render its pixels into the caller's buffer. Valid C
   (C99 and later) and C++; made for C programs and for the foreign-function
   layers of other languages. The same code as the C++ interface
   (AtloImage.h) is behind it.

   ABI: this is the interface the shared library (libatlo.so.1) keeps
   binary compatible. Its symbols are versioned: ATLO_1.0 for what 1.0.0
   had, ATLO_1.1 for what 1.1.0 added (marked "Since 1.1" below), ATLO_1.2
   for the PNG calls of 1.2.0 ("Since 1.2"). Compare
   ATLO_VERSION_NUMBER (Version.h) at compile time and atlo_version at run
   time. The shared library also keeps exporting the C++ interface of 1.0,
   unchanged, for programs built against it, and, under ATLO_1.2, the
   functions the C++ interface gained since (see AtloImage.h).

   Every function checks its arguments and returns a failure result for bad
   ones; none throws, aborts or prints. A function that takes an image and is
   given NULL returns 0 (or NULL) and changes nothing.

   Threads: one image belongs to one thread at a time; different images may be
   used on different threads at once. The library keeps no state shared
   between images.

   Memory: an image is owned by the caller from atlo_image_new until
   atlo_image_free. The bytes of atlo_image_save_memory belong to the caller
   and are freed with atlo_free. Texts the library returns are valid until the
   next call on the same image (status) or forever (messages, version). */
#ifndef ATLOCONV_ATLOCONV_H
#define ATLOCONV_ATLOCONV_H

#include <atloconv/Export.h>
#include <atloconv/Version.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An Atlo picture with the status of its last call: opaque. */
typedef struct atlo_image atlo_image;

/* Message ids of the status (atlo_image_status_id). Apart from the last two,
   they are the ids of the C++ interface (IDS_ constants) and
   atlo_message_text gives their texts. */
#define ATLO_MSG_NONE 0u /* no load or save has finished on the image yet */
#define ATLO_MSG_OK 1u
#define ATLO_MSG_ERR_ID_MISMATCH 1000u
#define ATLO_MSG_ERR_DIMENSIONS 1001u
#define ATLO_MSG_ERR_FONT_SIZE 1002u
#define ATLO_MSG_ERR_FLAGS 1003u
#define ATLO_MSG_ERR_FONT_HEIGHT_NEEDS_FONT 1004u
#define ATLO_MSG_ERR_512_NEEDS_FONT 1005u
#define ATLO_MSG_ERR_PALETTE_VALUE 1006u
#define ATLO_MSG_ERR_LINE_OVERRUN 1007u
#define ATLO_MSG_ERR_TRUNCATED 1008u
#define ATLO_MSG_ERR_OUT_OF_MEMORY 1009u
#define ATLO_MSG_ERR_NO_IMAGE 1100u
#define ATLO_MSG_ERR_BMP_TOO_LARGE 1101u
#define ATLO_MSG_ERR_SAVE_OUT_OF_MEMORY 1102u
#define ATLO_MSG_ERR_IMAGE_INCONSISTENT 1103u
/* A file failed; the status text names the operation, the file and the
   system's reason. */
#define ATLO_MSG_ERR_FILE 1200u
/* The call was refused for an argument; the status text names it. */
#define ATLO_MSG_ERR_ARGUMENT 1201u
/* Since 1.1. The file's header is over a limit of atlo_image_set_limits. */
#define ATLO_MSG_ERR_CELL_LIMIT 1010u /* more cells than the limit */
#define ATLO_MSG_ERR_BMP_LIMIT 1011u  /* a BMP of more bytes than the limit */
/* Since 1.1. The report callback asked the load or save to stop. */
#define ATLO_MSG_ERR_CANCELLED 1202u
/* Since 1.1. The caller's read or write callback reported a failure. */
#define ATLO_MSG_ERR_READ_CALLBACK 1203u
#define ATLO_MSG_ERR_WRITE_CALLBACK 1204u
/* Since 1.2. The PNG save's refusals and failures, as the BMP's; and a
   library built without PNG support, whose PNG calls all fail with it. */
#define ATLO_MSG_ERR_NO_PNG_SUPPORT 1104u
#define ATLO_MSG_ERR_PNG_NO_IMAGE 1105u
#define ATLO_MSG_ERR_PNG_TOO_LARGE 1106u
#define ATLO_MSG_ERR_PNG_OUT_OF_MEMORY 1107u
#define ATLO_MSG_ERR_PNG_INCONSISTENT 1108u
#define ATLO_MSG_ERR_PNG_ENCODER 1109u /* the PNG encoder failed, not the output */

/* Flags of a loaded picture (atlo_image_flags), the bits of the Atlo header
   that the picture keeps. */
#define ATLO_FLAG_PALETTE 0x01u   /* the file's own palette */
#define ATLO_FLAG_FONT 0x02u      /* the file's own font */
#define ATLO_FLAG_NO_BLINK 0x08u  /* attribute bit 7 is a bright background */
#define ATLO_FLAG_512_CHARS 0x10u /* 512 glyphs; attribute bit 3 picks the bank */
/* Since 1.1, in atlo_probe_info only: the rows are run-length coded. */
#define ATLO_FLAG_COMPRESSED 0x04u

/* Bits of the progress report's `kinds`. */
#define ATLO_PROGRESS_PERCENT 1u /* percent is 0..100 */
#define ATLO_PROGRESS_TEXT 2u    /* text names a new stage */
#define ATLO_PROGRESS_COUNT 4u   /* current of total */
#define ATLO_PROGRESS_DONE 8u    /* last report of a call */

/* Progress of a load or save, called synchronously on the calling thread
   with the caller's `user` pointer. Values the bits of `kinds` do not cover
   are 0 and `text` is NULL unless ATLO_PROGRESS_TEXT is set. The callback
   must not call the library on the same image.

   Only reports that say something new reach the callback (1.1.0 passed one
   or two for every row and scan line): each report that names
   a stage (ATLO_PROGRESS_TEXT) and the done report; a report of a percent
   alone only when the percent differs from the last one passed in the call,
   and of a count only when current x 100 / total differs from the last one
   passed in its stage. So a call passes at most 101 percents, and a stage at
   most 101 counts, whatever the size of the picture. The percent of a load
   is that of the input's bytes read when its length is known (a file,
   memory), and otherwise (a read callback) that of the header's cells
   read. */
typedef void (*atlo_progress_fn)(void* user, uint32_t kinds, int32_t percent, const char* text, int32_t current,
                                 int32_t total);

/* A new, empty image; NULL when there is no memory for it. */
ATLO_API atlo_image* atlo_image_new(void);
/* Frees the image and everything it holds; NULL is allowed. */
ATLO_API void atlo_image_free(atlo_image* image);

/* Replaces the picture with the Atlo file `name` (the system's bytes on
   POSIX, UTF-8 on Windows), or with the `size` bytes at `data`, which the
   call only reads. Returns 1 when the whole input was read and accepted;
   otherwise 0, with the reason in the status and the image empty. `progress`
   may be NULL. A refused argument (NULL name, NULL data with a size) changes
   only the status. */
ATLO_API int atlo_image_load_file(atlo_image* image, const char* name, atlo_progress_fn progress, void* user);
ATLO_API int atlo_image_load_memory(atlo_image* image, const void* data, size_t size, atlo_progress_fn progress,
                                    void* user);

/* Writes the picture as a 4-bit BMP to the file `name`, replacing an earlier
   file only once the new one is complete. Returns 1 on success; otherwise 0
   with the reason in the status. A refused save (no cells, too large, no
   memory, a refused argument) changes only the status; a failed write leaves
   an earlier file of that name as it was and empties the image. */
ATLO_API int atlo_image_save_file(atlo_image* image, const char* name, atlo_progress_fn progress, void* user);
/* The same, into memory: on success *data points at the *size bytes of the
   BMP, which the caller frees with atlo_free; on failure both are NULL and
   0. `data` and `size` must not be NULL. */
ATLO_API int atlo_image_save_memory(atlo_image* image, void** data, size_t* size, atlo_progress_fn progress,
                                    void* user);
/* Frees bytes returned by atlo_image_save_memory; NULL is allowed. */
ATLO_API void atlo_free(void* data);

/* The status of the image's last load or save: "OK", the reason of its
   failure, or "" before the first. For a NULL image, a text saying so. */
ATLO_API const char* atlo_image_status_text(const atlo_image* image);
/* The message id of that status (ATLO_MSG_); ATLO_MSG_ERR_ARGUMENT for a
   NULL image. */
ATLO_API unsigned atlo_image_status_id(const atlo_image* image);
/* The fixed text of message `id`; "" for an id without one (ATLO_MSG_NONE,
   ATLO_MSG_ERR_FILE, ATLO_MSG_ERR_ARGUMENT, unknown ids). */
ATLO_API const char* atlo_message_text(unsigned id);

/* The loaded picture: its size in character cells, the scan lines of a
   glyph (a cell is 8 pixels wide and this high) and its ATLO_FLAG_ bits.
   Width and height are 0 for a picture without cells (a file of only a
   palette or font, or an image not loaded); every value is 0 for NULL. */
ATLO_API int32_t atlo_image_width(const atlo_image* image);
ATLO_API int32_t atlo_image_height(const atlo_image* image);
ATLO_API int32_t atlo_image_font_height(const atlo_image* image);
ATLO_API unsigned atlo_image_flags(const atlo_image* image);

/* ---- Since 1.1 ---------------------------------------------------------- */

/* The system's error number of the last call's file failure (errno on POSIX,
   the GetLastError value on Windows) when its status id is ATLO_MSG_ERR_FILE
   and the system reported one; when it is ATLO_MSG_ERR_READ_CALLBACK or
   ATLO_MSG_ERR_WRITE_CALLBACK, the errno the failing callback left (0 when
   it set none); otherwise 0, and 0 for NULL. */
ATLO_API int atlo_image_system_error(const atlo_image* image);

/* Limits on what a load (and a probe) of the image accepts, checked at the
   header before anything is allocated for the picture. 0 means no limit. */
typedef struct atlo_limits {
  uint64_t max_cells;     /* most width x height cells */
  uint64_t max_bmp_bytes; /* most bytes of the BMP a save would write */
} atlo_limits;

/* Sets the limits of the image's later loads and probes (NULL: none, as a
   new image has). A header over a limit fails with ATLO_MSG_ERR_CELL_LIMIT
   or ATLO_MSG_ERR_BMP_LIMIT, as a failed load does. A picture too large for
   any BMP is over every BMP limit. Returns 1; 0 for a NULL image. */
ATLO_API int atlo_image_set_limits(atlo_image* image, const atlo_limits* limits);

/* What the header of an Atlo file says, read and checked without loading the
   picture. */
typedef struct atlo_probe_info {
  int32_t width;       /* cells per row, 0..65535 */
  int32_t height;      /* rows, 0..65535 */
  int32_t font_height; /* scan lines of a glyph, 1..32 */
  int32_t glyphs;      /* 256 or 512 */
  unsigned flags;      /* the header's ATLO_FLAG_ bits, ATLO_FLAG_COMPRESSED included */
  int has_palette;     /* 1 when the file holds its own palette */
  int has_font;        /* 1 when the file holds its own font */
  int fits_bmp;        /* 1 when a save can write the picture as a BMP */
  uint64_t bmp_bytes;  /* bytes of that BMP (0 without cells); counted even
                          when it does not fit a BMP's 32-bit sizes */
  uint64_t cell_bytes; /* memory a load takes for the cells */
} atlo_probe_info;

/* Reads and checks only the header of the Atlo file `name` (or of the `size`
   bytes at `data`) under the image's limits and fills `info`. Returns 1 when
   the header is one a load would accept so far; otherwise 0 with the failure
   a load would give for that header in the status (a file that the header
   accepts may still fail its load further on). The picture of the image is
   left as it was; its status is that of the probe. `info` is cleared on
   failure. A refused argument (NULL name, info, or data with a size)
   changes only the status. */
ATLO_API int atlo_probe_file(atlo_image* image, const char* name, atlo_probe_info* info);
ATLO_API int atlo_probe_memory(atlo_image* image, const void* data, size_t size, atlo_probe_info* info);

/* Progress of a 1.1 call, as atlo_progress_fn, that can stop it: returning
   non-zero cancels the load or save at this report. The call then fails with
   ATLO_MSG_ERR_CANCELLED and leaves the image as any failure of it does (a
   load: empty; a save: no output left, the image empty). */
typedef int (*atlo_report_fn)(void* user, uint32_t kinds, int32_t percent, const char* text, int32_t current,
                              int32_t total);

/* Sets where the image's later loads and saves report (NULL: to
   nowhere, as a new image does). A 1.0 call given its own `progress` reports
   to that one instead and cannot be cancelled. Returns 1; 0 for NULL. */
ATLO_API int atlo_image_set_report(atlo_image* image, atlo_report_fn report, void* user);

/* Reads up to `size` bytes into `data`: returns how many were read, 0 only
   at the end of the input, or ATLO_READ_FAILED. */
typedef size_t (*atlo_read_fn)(void* user, void* data, size_t size);
#define ATLO_READ_FAILED ((size_t)-1)
/* Stores all `size` bytes at `data`: returns 0, or non-zero for a failure.

   A callback may say why it failed in errno (ENOSPC, EIO, ...): the library
   clears errno before each call of it, and when the call fails, errno on
   return from the library is what the callback left, which
   atlo_image_system_error also gives. */
typedef int (*atlo_write_fn)(void* user, const void* data, size_t size);

/* atlo_image_load_memory, reading through `read` with `read_user` until it
   returns 0. A failure of `read` fails the load with
   ATLO_MSG_ERR_READ_CALLBACK. */
ATLO_API int atlo_image_load_read(atlo_image* image, atlo_read_fn read, void* read_user);
/* atlo_probe_memory, reading through `read` only as far as the header. */
ATLO_API int atlo_probe_read(atlo_image* image, atlo_read_fn read, void* read_user, atlo_probe_info* info);

/* The bytes a save of the image writes, or 0 when a save would be refused
   (no cells, too large, inconsistent; 0 for NULL). */
ATLO_API uint64_t atlo_image_bmp_size(const atlo_image* image);
/* Saves the BMP through `write` with `write_user`, in pieces of any size. A
   failure of `write` fails the save with ATLO_MSG_ERR_WRITE_CALLBACK; what
   was written by then is the caller's to discard. */
ATLO_API int atlo_image_save_write(atlo_image* image, atlo_write_fn write, void* write_user);
/* Saves the BMP into the caller's `capacity` bytes at `buffer`, which must
   hold atlo_image_bmp_size bytes (a smaller one is refused before anything
   is written); *written receives the byte count (0 on failure). `written`
   may be NULL: the count is then atlo_image_bmp_size's (1.1.0 refused a
   NULL `written` as an argument). */
ATLO_API int atlo_image_save_buffer(atlo_image* image, void* buffer, size_t capacity, size_t* written);

/* Pixel formats of atlo_image_pixels. */
#define ATLO_PIXELS_INDEX8 1u /* one byte a pixel: the colour index 0..15 */
#define ATLO_PIXELS_RGBA8 2u  /* four bytes a pixel: red, green, blue, 255 */

/* The size of the picture's pixels: 8 x width wide, height x font height
   high (0 for NULL or no cells). */
ATLO_API int32_t atlo_image_pixel_width(const atlo_image* image);
ATLO_API int32_t atlo_image_pixel_height(const atlo_image* image);
/* The 16 colours of the palette as red, green, blue bytes into rgb[48].
   Returns 1; 0 (and nothing written) for NULL arguments. */
ATLO_API int atlo_image_palette_rgb(const atlo_image* image, uint8_t* rgb);
/* Renders the scan lines first_line .. first_line + line_count - 1 of the
   loaded picture (top-down, 0 the top line) in `format` into `pixels`, line
   i of them at pixels + i * stride; `stride` is at least the pixel width
   times the bytes of a pixel. The pixels are those of the BMP a save writes.
   Returns 1 (the status unchanged); otherwise 0 with the reason in the
   status (no cells, a picture too large to have kept its cells, an
   inconsistent image, no memory for the render's working rows:
   ATLO_MSG_ERR_SAVE_OUT_OF_MEMORY; bad arguments: an unknown format, lines
   outside the picture, a short stride, NULL pixels for lines), and nothing
   written. The picture is not changed. */
ATLO_API int atlo_image_pixels(atlo_image* image, unsigned format, int32_t first_line, int32_t line_count, void* pixels,
                               size_t stride);

/* ---- Since 1.2 ---------------------------------------------------------- */

/* PNG output: a palette PNG of 4 bits a pixel with the picture's 16
   colours, top scan line first, with exactly the pixels of the BMP. Each
   call is its BMP counterpart with PNG in place of BMP (the same reports,
   counting the scan lines top-down, cancelling, failures and status; the
   refusals with the ATLO_MSG_ERR_PNG_ ids) and a compression `level`:
   zlib's 0 (stored) and 1 (fastest) to 9 (smallest), or
   ATLO_PNG_LEVEL_DEFAULT, as small as common encoders' default PNG of the
   picture. Another level is refused as an argument. The same picture and
   level always give the same bytes. */
#define ATLO_PNG_LEVEL_DEFAULT (-1)
#define ATLO_PNG_LEVEL_FAST 1

/* 1 when the library was built with PNG support; otherwise 0, and every
   PNG call fails with ATLO_MSG_ERR_NO_PNG_SUPPORT. */
ATLO_API int atlo_png_supported(void);
/* atlo_image_save_file and atlo_image_save_memory (whose bytes are freed
   with atlo_free), writing a PNG. */
ATLO_API int atlo_image_save_png_file(atlo_image* image, const char* name, int level, atlo_progress_fn progress,
                                      void* user);
ATLO_API int atlo_image_save_png_memory(atlo_image* image, int level, void** data, size_t* size,
                                        atlo_progress_fn progress, void* user);
/* atlo_image_save_write, writing a PNG. */
ATLO_API int atlo_image_save_png_write(atlo_image* image, int level, atlo_write_fn write, void* write_user);
/* The bytes the PNG of the picture at `level` takes, or 0 when a save
   would be refused (0 for NULL). It is counted by encoding the picture
   without storing it, so it costs as much time as a save. */
ATLO_API uint64_t atlo_image_png_size(const atlo_image* image, int level);
/* Saves the PNG into the caller's `capacity` bytes at `buffer`; *written
   receives the byte count (0 on failure), and `written` must not be NULL:
   unlike a BMP's, a PNG's count is known only from it. The size is only known once the
   picture is encoded: a buffer smaller than atlo_image_png_size fails with
   ATLO_MSG_ERR_ARGUMENT when the encoder reaches its end, the picture
   kept and the buffer's bytes undefined. */
ATLO_API int atlo_image_save_png_buffer(atlo_image* image, int level, void* buffer, size_t capacity, size_t* written);

/* The version of the library actually linked, as "major.minor.patch"; each
   pointer that is not NULL receives its number. Compare with the
   ATLOCONV_VERSION_ macros of the headers compiled against. */
ATLO_API const char* atlo_version(int* major, int* minor, int* patch);

#ifdef __cplusplus
}
#endif

#endif
