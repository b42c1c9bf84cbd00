// The data-URL reader: any text in, a payload or nothing out; a payload written back as a base64
// data URL must read back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  (void)morvane::is_data_url(url);
  auto payload = morvane::decode_data_url(url);
  if (!payload) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(payload->data()), payload->size());
  auto again = morvane::decode_data_url(morvane::encode_data_url("image/png", bytes));
  if (!again || *again != *payload) std::abort();
  return 0;
}
