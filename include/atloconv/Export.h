/* What the library exports. The shared library is built with hidden symbols
   by default; ATLO_API marks the public functions and classes, which are all
   there is to link against. Valid C and C++. */
#ifndef ATLOCONV_EXPORT_H
#define ATLOCONV_EXPORT_H

/* Windows gets the static library only, so nothing needs importing there. */
#if defined(__GNUC__) && !defined(_WIN32)
#define ATLO_API __attribute__((visibility("default")))
#else
#define ATLO_API
#endif

#endif
