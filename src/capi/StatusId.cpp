/*
 * Turns a status text back into its message id by a linear search. One table, kIds, serves both
 * the search and the list given to callers, so the two cannot disagree. A compile-time check ties
 * the C names to the same ids, so StatusId can return a constant from either set.
 */
#include "capi/StatusId.h"

#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>

#include <array>

namespace atlo::capi {

namespace {

// A fixed message left out of this list would come back from StatusId as ATLO_MSG_ERR_FILE.
constexpr std::array kIds{IDS_OK,
                          IDS_ERR_ID_MISMATCH,
                          IDS_ERR_DIMENSIONS,
                          IDS_ERR_FONT_SIZE,
                          IDS_ERR_FLAGS,
                          IDS_ERR_FONT_HEIGHT_NEEDS_FONT,
                          IDS_ERR_512_NEEDS_FONT,
                          IDS_ERR_PALETTE_VALUE,
                          IDS_ERR_LINE_OVERRUN,
                          IDS_ERR_TRUNCATED,
                          IDS_ERR_OUT_OF_MEMORY,
                          IDS_ERR_NO_IMAGE,
                          IDS_ERR_BMP_TOO_LARGE,
                          IDS_ERR_SAVE_OUT_OF_MEMORY,
                          IDS_ERR_IMAGE_INCONSISTENT};

// The C names are the C++ ids.
static_assert(ATLO_MSG_OK == IDS_OK && ATLO_MSG_ERR_ID_MISMATCH == IDS_ERR_ID_MISMATCH &&
              ATLO_MSG_ERR_DIMENSIONS == IDS_ERR_DIMENSIONS && ATLO_MSG_ERR_FONT_SIZE == IDS_ERR_FONT_SIZE &&
              ATLO_MSG_ERR_FLAGS == IDS_ERR_FLAGS &&
              ATLO_MSG_ERR_FONT_HEIGHT_NEEDS_FONT == IDS_ERR_FONT_HEIGHT_NEEDS_FONT &&
              ATLO_MSG_ERR_512_NEEDS_FONT == IDS_ERR_512_NEEDS_FONT &&
              ATLO_MSG_ERR_PALETTE_VALUE == IDS_ERR_PALETTE_VALUE &&
              ATLO_MSG_ERR_LINE_OVERRUN == IDS_ERR_LINE_OVERRUN && ATLO_MSG_ERR_TRUNCATED == IDS_ERR_TRUNCATED &&
              ATLO_MSG_ERR_OUT_OF_MEMORY == IDS_ERR_OUT_OF_MEMORY && ATLO_MSG_ERR_NO_IMAGE == IDS_ERR_NO_IMAGE &&
              ATLO_MSG_ERR_BMP_TOO_LARGE == IDS_ERR_BMP_TOO_LARGE &&
              ATLO_MSG_ERR_SAVE_OUT_OF_MEMORY == IDS_ERR_SAVE_OUT_OF_MEMORY &&
              ATLO_MSG_ERR_IMAGE_INCONSISTENT == IDS_ERR_IMAGE_INCONSISTENT);

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const unsigned> KnownMessageIds() noexcept { return kIds; }

unsigned StatusId(const std::string& status, bool saving) noexcept {
  // Only here does `saving` matter: a non-empty status gives the same id after a load or a save.
  if (status.empty()) return saving ? IDS_ERR_SAVE_OUT_OF_MEMORY : IDS_ERR_OUT_OF_MEMORY;
  for (const unsigned id : kIds) {
    // Compares whole contents; a text with anything added matches no id.
    if (status == MessageText(id)) return id;
  }
  return ATLO_MSG_ERR_FILE;
}

}  // namespace atlo::capi
