#include "codecs/encode_image.hpp"

namespace morvane {

Result<Bytes> encode_image(const Rgba8Image&, std::string_view, const RequestOptions&) {
  return fail("Image encoding is not available in this build");
}

}  // namespace morvane
