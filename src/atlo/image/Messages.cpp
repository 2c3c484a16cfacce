/*
 * Looks an id up by linear search; an id without a row gives an empty string, never null.
 */
#include "image/MessageTable.h"

namespace atlo {

const char* MessageText(unsigned id) noexcept {
  for (const image::Message& message : image::kMessages) {
    if (message.id == id) return message.text;
  }
  return "";
}

}  // namespace atlo
