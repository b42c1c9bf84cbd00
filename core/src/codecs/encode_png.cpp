#include "base/worker_pool.hpp"
#include "codecs/encoders.hpp"
#include "codecs/png_writer.hpp"

namespace morvane {

Result<Bytes> encode_png(const Rgba8Image& image) {
  return write_png(image, WorkerPool::shared());
}

}  // namespace morvane
