/* Converts an Atlo file into a BMP through the library's C interface, from
   memory to memory: reads IN.at whole, converts, writes the bytes to
   OUT.bmp. Exit status 0 on success, 1 on any failure (with a message on
   standard error), 2 for a wrong command line.

   Build: cc convert.c $(pkg-config --cflags --libs atloconv) */
#include <atloconv/atloconv.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads the whole file `name` into a block from malloc; NULL on failure,
   with the reason printed. */
static unsigned char* read_file(const char* name, size_t* size) {
  FILE* in = fopen(name, "rb");
  unsigned char* data = NULL;
  size_t used = 0;
  size_t capacity = 0;
  if (in == NULL) {
    fprintf(stderr, "Cannot open \"%s\": %s.\n", name, strerror(errno));
    return NULL;
  }
  for (;;) {
    size_t got;
    if (used == capacity) {
      size_t grown = capacity != 0 ? capacity * 2 : 65536;
      unsigned char* larger = grown > capacity ? realloc(data, grown) : NULL;
      if (larger == NULL) {
        fprintf(stderr, "Cannot read \"%s\": not enough memory.\n", name);
        free(data);
        fclose(in);
        return NULL;
      }
      data = larger;
      capacity = grown;
    }
    got = fread(data + used, 1, capacity - used, in);
    used += got;
    if (got == 0) break;
  }
  if (ferror(in)) {
    fprintf(stderr, "Cannot read \"%s\": %s.\n", name, strerror(errno));
    free(data);
    fclose(in);
    return NULL;
  }
  fclose(in);
  *size = used;
  return data;
}

/* Writes `size` bytes to the file `name`; 0 on failure, with the reason
   printed. */
static int write_file(const char* name, const void* data, size_t size) {
  FILE* out = fopen(name, "wb");
  int ok;
  if (out == NULL) {
    fprintf(stderr, "Cannot create \"%s\": %s.\n", name, strerror(errno));
    return 0;
  }
  ok = fwrite(data, 1, size, out) == size;
  ok = fclose(out) == 0 && ok;
  if (!ok) {
    fprintf(stderr, "Cannot write \"%s\": %s.\n", name, strerror(errno));
    remove(name);
  }
  return ok;
}

int main(int argc, char** argv) {
  unsigned char* input;
  size_t input_size = 0;
  void* bmp = NULL;
  size_t bmp_size = 0;
  atlo_image* image;
  int ok;

  if (argc != 3) {
    fprintf(stderr, "Usage: %s IN.at OUT.bmp\n", argc > 0 ? argv[0] : "convert");
    return 2;
  }
  if (strcmp(atlo_version(NULL, NULL, NULL), ATLOCONV_VERSION_STRING) != 0) {
    fprintf(stderr, "note: built with the headers of %s, running with the library %s\n", ATLOCONV_VERSION_STRING,
            atlo_version(NULL, NULL, NULL));
  }
  input = read_file(argv[1], &input_size);
  if (input == NULL) return 1;
  image = atlo_image_new();
  if (image == NULL) {
    fprintf(stderr, "Not enough memory for an image.\n");
    free(input);
    return 1;
  }
  ok = atlo_image_load_memory(image, input, input_size, NULL, NULL);
  free(input);
  if (!ok) {
    fprintf(stderr, "Error loading Atlo: %s\n- %s\n", argv[1], atlo_image_status_text(image));
  } else if (!atlo_image_save_memory(image, &bmp, &bmp_size, NULL, NULL)) {
    fprintf(stderr, "Error saving BMP: %s\n- %s\n", argv[2], atlo_image_status_text(image));
    ok = 0;
  } else {
    printf("%dx%d cells, %u bytes of BMP\n", (int)atlo_image_width(image), (int)atlo_image_height(image),
           (unsigned)bmp_size);
    ok = write_file(argv[2], bmp, bmp_size);
  }
  atlo_free(bmp);
  atlo_image_free(image);
  return ok ? 0 : 1;
}
