// An image of the C interface that frees itself.
#pragma once

#include <atloconv/atloconv.h>

#include <memory>

namespace testing_support {

struct CImageDeleter {
  void operator()(atlo_image* image) const { atlo_image_free(image); }
};

// Owns an atlo_image from atlo_image_new (null when that failed).
using CImage = std::unique_ptr<atlo_image, CImageDeleter>;

}  // namespace testing_support
