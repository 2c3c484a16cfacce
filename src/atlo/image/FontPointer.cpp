/*
 * Points at a font table that is either borrowed, with owned_ empty, or allocated here and held by
 * owned_.
 */
#include <atloconv/AtloImage.h>

namespace atlo {

void FontPointer::Borrow(const std::uint8_t* table, std::size_t size) noexcept {
  owned_.reset();
  ptr_ = table;
  size_ = table != nullptr ? size : 0;
}

std::uint8_t* FontPointer::Allocate(std::size_t size) {
  // Emptied first, so that a throwing allocation leaves a null pointer of size 0, not one to freed
  // memory.
  owned_.reset();
  ptr_ = nullptr;
  size_ = 0;
  owned_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  ptr_ = owned_.get();
  size_ = size;
  return owned_.get();
}

}  // namespace atlo
