#include "codecs/encode_image.hpp"

#include <string>

#include "codecs/encoders.hpp"

namespace morvane {

Result<Bytes> encode_image(const Rgba8Image& image, std::string_view format,
                           const RequestOptions& options) {
  const double quality = number_option(options, "quality", 0.9, 0.01, 1.0);

  // Format texts are compared byte for byte: no case folding, no trimming.
  if (format == "png") return encode_png(image);
  if (format == "jpg" || format == "jpeg") return encode_jpeg(image, jpeg_quality(quality));
  if (format == "webp") {
    if (auto size = check_webp_size(image.width, image.height); !size) return size.failure();
    return encode_webp(image, bool_option(options, "webp_lossy", false), quality);
  }
  if (format == "exr") return encode_exr(image);
  if (format == "dds") return encode_dds(image);
  return fail("Unsupported output format: " + std::string(format));
}

Result<EncodedFile> run_convert(const Rgba8Image& image, std::span<const std::uint8_t>,
                                const std::filesystem::path&, const RequestOptions& options) {
  std::string format = text_option(options, "format", "png");
  auto bytes = encode_image(image, format, options);
  if (!bytes) return bytes.failure();
  return EncodedFile{std::move(bytes).value(), std::move(format)};
}

}  // namespace morvane
