/*
 * Switches a font pointer between a borrowed table and a buffer it owns.
 */
#include <atloconv/AtloImage.h>

void FontPointer::Borrow(const std::uint8_t* table) noexcept {
  owned_.reset();
  ptr_ = table;
}

std::uint8_t* FontPointer::Allocate(std::size_t size) {
  owned_.reset();
  // Nulled first, so that a throwing allocation leaves no dangling pointer.
  ptr_ = nullptr;
  owned_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  ptr_ = owned_.get();
  return owned_.get();
}
