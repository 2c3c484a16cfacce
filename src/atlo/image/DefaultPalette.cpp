#include <atloconv/AtloImage.h>

namespace atlo {

// The standard text-mode colours; index 6 is brown, not dark yellow.
const std::array<std::uint32_t, 16> g_DefaultPalette = {
    0x000000, 0xAA0000, 0x00AA00, 0xAAAA00, 0x0000AA, 0xAA00AA, 0x0055AA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

}  // namespace atlo
