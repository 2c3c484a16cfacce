#!/usr/bin/env python3
"""Converts an Atlo file into a BMP through the library's C interface, from
memory to memory, with nothing but the standard library (ctypes).

Usage: convert.py IN.at OUT.bmp

The library is libatlo.so.1 as the system finds it, or the file named by the
environment variable ATLO_LIBRARY. Exit status 0 on success, 1 on a failure
(with a message on standard error), 2 for a wrong command line.
"""
import ctypes
import ctypes.util
import os
import sys


def load_library():
    name = os.environ.get("ATLO_LIBRARY") or ctypes.util.find_library("atlo") or "libatlo.so.1"
    lib = ctypes.CDLL(name)
    image = ctypes.c_void_p
    lib.atlo_image_new.restype = image
    lib.atlo_image_new.argtypes = []
    lib.atlo_image_free.restype = None
    lib.atlo_image_free.argtypes = [image]
    lib.atlo_image_load_memory.restype = ctypes.c_int
    lib.atlo_image_load_memory.argtypes = [image, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p]
    lib.atlo_image_save_memory.restype = ctypes.c_int
    lib.atlo_image_save_memory.argtypes = [image, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
                                           ctypes.c_void_p, ctypes.c_void_p]
    lib.atlo_free.restype = None
    lib.atlo_free.argtypes = [ctypes.c_void_p]
    lib.atlo_image_status_text.restype = ctypes.c_char_p
    lib.atlo_image_status_text.argtypes = [image]
    lib.atlo_image_width.restype = ctypes.c_int32
    lib.atlo_image_width.argtypes = [image]
    lib.atlo_image_height.restype = ctypes.c_int32
    lib.atlo_image_height.argtypes = [image]
    lib.atlo_version.restype = ctypes.c_char_p
    lib.atlo_version.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    return lib


def convert(lib, atlo_bytes):
    """Returns the BMP bytes of the Atlo file `atlo_bytes`; raises
    RuntimeError with the library's reason on failure."""
    image = lib.atlo_image_new()
    if not image:
        raise MemoryError("no memory for an image")
    try:
        if not lib.atlo_image_load_memory(image, atlo_bytes, len(atlo_bytes), None, None):
            raise RuntimeError("Error loading Atlo: " + lib.atlo_image_status_text(image).decode(errors="replace"))
        data = ctypes.c_void_p()
        size = ctypes.c_size_t()
        if not lib.atlo_image_save_memory(image, ctypes.byref(data), ctypes.byref(size), None, None):
            raise RuntimeError("Error saving BMP: " + lib.atlo_image_status_text(image).decode(errors="replace"))
        try:
            bmp = ctypes.string_at(data, size.value)
        finally:
            lib.atlo_free(data)
        width, height = lib.atlo_image_width(image), lib.atlo_image_height(image)
        return bmp, width, height
    finally:
        lib.atlo_image_free(image)


def main(argv):
    if len(argv) != 3:
        print("Usage: convert.py IN.at OUT.bmp", file=sys.stderr)
        return 2
    try:
        lib = load_library()
        with open(argv[1], "rb") as f:
            atlo_bytes = f.read()
        bmp, width, height = convert(lib, atlo_bytes)
        try:
            with open(argv[2], "wb") as f:
                f.write(bmp)
        except OSError:
            # No partial BMP is left behind.
            if os.path.isfile(argv[2]):
                os.remove(argv[2])
            raise
    except (OSError, RuntimeError, MemoryError) as error:
        print(error, file=sys.stderr)
        return 1
    version = lib.atlo_version(None, None, None).decode()
    print("%dx%d cells, %d bytes of BMP (library %s)" % (width, height, len(bmp), version))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
