#include "palette/neuquant.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "palette/bin_order.hpp"

namespace morvane {

namespace {

constexpr int kEpochs = 8;

std::size_t nearest_neuron(const Palette& network, const PaletteColor& sample) {
  std::size_t winner = 0;
  double best = squared_distance(sample.red, sample.green, sample.blue, network[0]);
  for (std::size_t i = 1; i < network.size(); ++i) {
    double d = squared_distance(sample.red, sample.green, sample.blue, network[i]);
    if (d < best) {
      best = d;
      winner = i;
    }
  }
  return winner;
}

}  // namespace

std::vector<PaletteColor> sample_image(const Rgba8Image& image, std::uint8_t alpha_threshold) {
  double root = std::sqrt(static_cast<double>(image.width) * static_cast<double>(image.height) *
                          0.00048828125);
  const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(root)));

  std::vector<PaletteColor> samples;
  samples.reserve(((image.width + step - 1) / step) * ((image.height + step - 1) / step));
  for (std::size_t y = 0; y < image.height; y += step) {
    const std::uint8_t* row = image.row(static_cast<std::uint32_t>(y));
    for (std::size_t x = 0; x < image.width; x += step) {
      const std::uint8_t* p = row + x * 4;
      if (p[3] < alpha_threshold) continue;
      samples.push_back(
          {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])});
    }
  }
  return samples;
}

std::optional<Palette> build_neuquant_palette(const Rgba8Image& image, std::uint8_t alpha_threshold,
                                              std::size_t n) {
  const std::vector<PaletteColor> samples = sample_image(image, alpha_threshold);
  if (samples.empty()) return std::nullopt;

  Palette network = pick_evenly(std::span<const PaletteColor>(samples), n);
  const double count = static_cast<double>(n);
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(n);
  std::vector<double> falloff;

  for (int e = 0; e < kEpochs; ++e) {
    const double t = static_cast<double>(e) / 7.0;
    const double radius = 0.5 * t + (1.0 - t) * std::max(count / 10.0, 1.0);
    const std::ptrdiff_t reach = static_cast<std::ptrdiff_t>(std::ceil(radius));
    const double spread = std::max(2.0 * (radius * radius), 0.001);
    const double rate = 0.42 - 0.365 * t;

    // The factor of each neighbour offset j, exp(−j² ÷ σ) × α, is the same for every sample.
    falloff.assign(static_cast<std::size_t>(2 * reach + 1), 0.0);
    for (std::ptrdiff_t j = -reach; j <= reach; ++j) {
      double j2 = static_cast<double>(j * j);
      falloff[static_cast<std::size_t>(j + reach)] = std::exp(-j2 / spread) * rate;
    }

    const std::size_t stride = static_cast<std::size_t>(e) + 1;
    for (std::size_t s = 0; s < samples.size(); s += stride) {
      const PaletteColor& sample = samples[s];
      const std::ptrdiff_t winner = static_cast<std::ptrdiff_t>(nearest_neuron(network, sample));
      const std::ptrdiff_t first = std::max(-reach, -winner);
      const std::ptrdiff_t last = std::min(reach, size - 1 - winner);
      for (std::ptrdiff_t j = first; j <= last; ++j) {
        const double f = falloff[static_cast<std::size_t>(j + reach)];
        PaletteColor& neuron = network[static_cast<std::size_t>(winner + j)];
        neuron.red = neuron.red + (sample.red - neuron.red) * f;
        neuron.green = neuron.green + (sample.green - neuron.green) * f;
        neuron.blue = neuron.blue + (sample.blue - neuron.blue) * f;
      }
    }
  }
  return network;
}

}  // namespace morvane
