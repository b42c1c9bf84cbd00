#include "codecs/encode_image.hpp"

#include <string>

#include "codecs/encoders.hpp"
#include "codecs/jpeg_from_png.hpp"
#include "codecs/load_image.hpp"

namespace morvane {

namespace {

double quality_option(const RequestOptions& options) {
  return number_option(options, "quality", 0.9, 0.01, 1.0);
}

}  // namespace

Result<Bytes> encode_image(const Rgba8Image& image, std::string_view format,
                           const RequestOptions& options) {
  const double quality = quality_option(options);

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

std::optional<Result<DirectFile>> convert_directly(std::span<const std::uint8_t> input,
                                                   const std::filesystem::path& path,
                                                   const RequestOptions& options) {
  std::string format = text_option(options, "format", "png");
  if ((format != "jpg" && format != "jpeg") || !decodes_as_png(input, path)) return std::nullopt;
  auto made = jpeg_from_png(input, kLoadLimits, jpeg_quality(quality_option(options)));
  if (!made) return made.failure();
  return DirectFile{EncodedFile{std::move(made->jpeg), std::move(format)}, made->width,
                    made->height};
}

}  // namespace morvane
