/* The C interface of the Atloconv library: load an Atlo picture from a file
   or from memory and save it as a 4-bit BMP to a file or to memory. Valid C
   (C99 and later) and C++; made for C programs and for the foreign-function
   layers of other languages. The same code as the C++ interface
   (AtloImage.h) is behind it.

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

/* Flags of a loaded picture (atlo_image_flags), the bits of the Atlo header
   that the picture keeps. */
#define ATLO_FLAG_PALETTE 0x01u   /* the file's own palette */
#define ATLO_FLAG_FONT 0x02u      /* the file's own font */
#define ATLO_FLAG_NO_BLINK 0x08u  /* attribute bit 7 is a bright background */
#define ATLO_FLAG_512_CHARS 0x10u /* 512 glyphs; attribute bit 3 picks the bank */

/* Bits of the progress report's `kinds`. */
#define ATLO_PROGRESS_PERCENT 1u /* percent is 0..100 */
#define ATLO_PROGRESS_TEXT 2u    /* text names a new stage */
#define ATLO_PROGRESS_COUNT 4u   /* current of total */
#define ATLO_PROGRESS_DONE 8u    /* last report of a call */

/* Progress of a load or save, called synchronously on the calling thread
   with the caller's `user` pointer. Values the bits of `kinds` do not cover
   are 0 and `text` is NULL unless ATLO_PROGRESS_TEXT is set. The callback
   must not call the library on the same image. */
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

/* The version of the library actually linked, as "major.minor.patch"; each
   pointer that is not NULL receives its number. Compare with the
   ATLOCONV_VERSION_ macros of the headers compiled against. */
ATLO_API const char* atlo_version(int* major, int* minor, int* patch);

#ifdef __cplusplus
}
#endif

#endif
