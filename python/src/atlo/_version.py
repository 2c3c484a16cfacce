# The package's version: that of the library it is released with.
__version__ = "1.2.0"
