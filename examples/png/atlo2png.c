/* Turns an Atlo file into a PNG: the library renders the picture's colour
   indices into a band of scan lines at a time, and libspng encodes them as
   an 8-bit indexed PNG with the picture's 16 colours as its palette, row by
   row, so that memory holds the cells and one band whatever the picture's
   size. Exit status 0 on success, 1 on any failure (with a message on
   standard error and no PNG left behind), 2 for a wrong command line.

   Build: cc atlo2png.c $(pkg-config --cflags --libs atloconv spng) */
#include <atloconv/atloconv.h>
#include <errno.h>
#include <spng.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Scan lines rendered at once: a few hundred kilobytes for the widest
   picture of common sizes. */
enum { BAND_LINES = 64 };

/* Encodes the loaded picture into `out`; 0 on failure, with the reason
   printed. */
static int encode(atlo_image* image, FILE* out, const char* name) {
  const int32_t width = atlo_image_pixel_width(image);
  const int32_t height = atlo_image_pixel_height(image);
  struct spng_ihdr ihdr;
  struct spng_plte plte;
  uint8_t rgb[48];
  unsigned char* band;
  spng_ctx* png;
  int error = 0;
  int ok = 1;
  int32_t first;

  if (width <= 0 || height <= 0) {
    fprintf(stderr, "Atlo has no image (Palette or Font only), there is nothing to write.\n");
    return 0;
  }
  band = malloc((size_t)width * BAND_LINES);
  png = spng_ctx_new(SPNG_CTX_ENCODER);
  if (band == NULL || png == NULL) {
    fprintf(stderr, "Not enough memory to write \"%s\".\n", name);
    free(band);
    spng_ctx_free(png);
    return 0;
  }
  memset(&ihdr, 0, sizeof ihdr);
  ihdr.width = (uint32_t)width;
  ihdr.height = (uint32_t)height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  memset(&plte, 0, sizeof plte);
  atlo_image_palette_rgb(image, rgb);
  plte.n_entries = 16;
  for (int i = 0; i < 16; ++i) {
    plte.entries[i].red = rgb[3 * i];
    plte.entries[i].green = rgb[3 * i + 1];
    plte.entries[i].blue = rgb[3 * i + 2];
  }
  error = spng_set_png_file(png, out);
  if (error == 0) error = spng_set_ihdr(png, &ihdr);
  if (error == 0) error = spng_set_plte(png, &plte);
  if (error == 0) error = spng_encode_image(png, NULL, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  for (first = 0; error == 0 && ok && first < height; first += BAND_LINES) {
    const int32_t lines = height - first < BAND_LINES ? height - first : BAND_LINES;
    if (!atlo_image_pixels(image, ATLO_PIXELS_INDEX8, first, lines, band, (size_t)width)) {
      fprintf(stderr, "Error rendering \"%s\": %s\n", name, atlo_image_status_text(image));
      ok = 0;
      break;
    }
    for (int32_t line = 0; line < lines && error == 0; ++line) {
      error = spng_encode_row(png, band + (size_t)line * (size_t)width, (size_t)width);
    }
    /* The last row ends the image. */
    if (error == SPNG_EOI) error = first + lines == height ? 0 : SPNG_EOI;
  }
  if (error != 0) {
    fprintf(stderr, "Cannot write \"%s\": %s.\n", name, spng_strerror(error));
    ok = 0;
  }
  spng_ctx_free(png);
  free(band);
  return ok;
}

int main(int argc, char** argv) {
  atlo_image* image;
  FILE* out;
  int ok;

  if (argc != 3) {
    fprintf(stderr, "Usage: %s IN.at OUT.png\n", argc > 0 ? argv[0] : "atlo2png");
    return 2;
  }
  image = atlo_image_new();
  if (image == NULL) {
    fprintf(stderr, "Not enough memory for an image.\n");
    return 1;
  }
  if (!atlo_image_load_file(image, argv[1], NULL, NULL)) {
    fprintf(stderr, "Error loading Atlo: %s\n- %s\n", argv[1], atlo_image_status_text(image));
    atlo_image_free(image);
    return 1;
  }
  out = fopen(argv[2], "wb");
  if (out == NULL) {
    fprintf(stderr, "Cannot create \"%s\": %s.\n", argv[2], strerror(errno));
    atlo_image_free(image);
    return 1;
  }
  ok = encode(image, out, argv[2]);
  if (fclose(out) != 0 && ok) {
    fprintf(stderr, "Cannot write \"%s\": %s.\n", argv[2], strerror(errno));
    ok = 0;
  }
  if (!ok) remove(argv[2]);
  atlo_image_free(image);
  return ok ? 0 : 1;
}
