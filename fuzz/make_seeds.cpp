// Writes the fuzzers' seed corpora: small valid files of every format, SVG documents, data URLs,
// requests of every tool with a file, bridge messages, GLB heads and mesh inputs, each made here
// rather than kept as binaries. Usage: make_fuzz_seeds <folder>; one subfolder per fuzz target.

#include <squish.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/worker_pool.hpp"
#include "codecs/png_writer.hpp"
#include "image_fixtures.hpp"
#include "support/png_builder.hpp"

namespace {

namespace fs = std::filesystem;
using morvane::testing::ByteVec;
namespace fx = morvane::testing;

fs::path g_root;

void write_seed(std::string_view target, std::string_view name, const ByteVec& bytes) {
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void write_seed(std::string_view target, std::string_view name, std::string_view text) {
  write_seed(target, name, ByteVec(text.begin(), text.end()));
}

ByteVec gradient(int w, int h, int channels) {
  ByteVec out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c)
        out.push_back(static_cast<std::uint8_t>(x * 31 + y * 17 + c * 80));
    }
  }
  return out;
}

ByteVec bc_blocks(int w, int h, int flags) {
  const ByteVec pixels = gradient(w, h, 4);
  ByteVec blocks(static_cast<std::size_t>(squish::GetStorageRequirements(w, h, flags)));
  squish::CompressImage(pixels.data(), w, h, blocks.data(), flags | squish::kColourRangeFit);
  return blocks;
}

ByteVec tga(std::uint8_t type, std::uint8_t bits, int w, int h, const ByteVec& body) {
  ByteVec b(18, 0);
  b[2] = type;
  fx::put_le16(b, 12, static_cast<std::uint32_t>(w));
  fx::put_le16(b, 14, static_cast<std::uint32_t>(h));
  b[16] = bits;
  b[17] = bits == 32 ? 0x28 : 0x20;
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// The image files, keyed by the extension the fuzz targets name them with.
std::vector<std::pair<std::string, ByteVec>> image_files() {
  const int w = 5, h = 4;
  std::vector<std::pair<std::string, ByteVec>> files;
  files.push_back({"png", fx::encode_png(gradient(w, h, 4), w, h, 4)});
  files.push_back({"png", fx::encode_png(gradient(w, h, 1), w, h, 1, 16, true)});
  files.push_back({"jpg", fx::encode_jpeg_rgb(gradient(w, h, 3), w, h, 90)});
  files.push_back({"jpg", fx::encode_jpeg_rgb(gradient(w, h, 3), w, h, 75, true)});
  files.push_back({"jpg", fx::encode_jpeg_cmyk(gradient(w, h, 4), w, h)});
  files.push_back({"webp", fx::encode_webp_lossless(gradient(w, h, 4), w, h)});
  files.push_back({"tga", fx::tga_24(gradient(w, h, 3), w, h, true)});
  files.push_back({"tga", tga(2, 32, w, h, gradient(w, h, 4))});
  // Run-length TGA: one run of five pixels, then five raw pixels, per row of the 5 x 2 image.
  ByteVec rle;
  for (int row = 0; row < 2; ++row) {
    rle.insert(rle.end(), {0x84, 10, 20, 30});
    rle.push_back(0x04);
    const ByteVec raw = gradient(w, 1, 3);
    rle.insert(rle.end(), raw.begin(), raw.end());
  }
  files.push_back({"tga", tga(10, 24, 10, 1, rle)});
  files.push_back({"tga", tga(3, 8, w, h, gradient(w, h, 1))});
  ByteVec dds = fx::dds_header(2, 2, 0x41);
  fx::put_le32(dds, 88, 32);
  fx::put_le32(dds, 92, 0x00FF0000);
  fx::put_le32(dds, 96, 0x0000FF00);
  fx::put_le32(dds, 100, 0x000000FF);
  fx::put_le32(dds, 104, 0xFF000000);
  const ByteVec dds_pixels = gradient(2, 2, 4);
  dds.insert(dds.end(), dds_pixels.begin(), dds_pixels.end());
  files.push_back({"dds", dds});
  files.push_back({"dds", fx::block_dds(8, 4, "DXT1", 0, bc_blocks(8, 4, squish::kDxt1))});
  files.push_back({"dds", fx::block_dds(8, 4, "DXT5", 0, bc_blocks(8, 4, squish::kDxt5))});
  files.push_back({"dds", fx::block_dds(4, 4, "DX10", 74, bc_blocks(4, 4, squish::kDxt3))});
  std::vector<float> floats;
  for (int i = 0; i < w * h * 4; ++i) floats.push_back(static_cast<float>(i % 7) / 6.0f);
  files.push_back({"exr", fx::exr_float(floats, w, h)});
  files.push_back({"exr", fx::exr_float(floats, w, h, true)});
  files.push_back({"gif", ByteVec{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}});
  return files;
}

// The image target's first byte picks the file name; the order is that of its name table.
std::uint8_t selector(const std::string& ext) {
  const char* names[] = {"png", "jpg", "webp", "tga", "dds", "exr", "gif"};
  for (std::uint8_t i = 0; i < std::size(names); ++i) {
    if (ext == names[i]) return i;
  }
  return 7;
}

std::string svg_of(std::string_view body) {
  return std::string(
             R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="16">)~") +
         std::string(body) + "</svg>";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];

  const auto files = image_files();
  int n = 0;
  for (const auto& [ext, bytes] : files) {
    ByteVec seed{selector(ext)};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    write_seed("image_decode_fuzz", std::to_string(n++) + "." + ext, seed);
  }

  // PNG files for the reader of RGB and RGBA image data: our writer's stripes, every filter type,
  // stored and compressed streams, IDAT chunks of a few bytes; one selector byte each for the way
  // the reader inflates (png_decode_fuzz.cpp: the writer's files in 2, 3, 4 and 7 stripes get the
  // selector of their stripe count).
  {
    const auto rgba = fx::photo_samples(24, 20, 4, 1);
    const auto rgb = fx::photo_samples(24, 20, 3, 2);
    std::vector<ByteVec> pngs = {
        fx::simple_png(rgba, 24, 20, 4, {0, 1, 2, 3, 4}, 6),
        fx::simple_png(rgb, 24, 20, 3, {4, 3, 2, 1, 0}, 1, 40),
        fx::simple_png(rgba, 24, 20, 4, {4}, 0),
        fx::encode_png(rgb, 24, 20, 3),
    };
    morvane::Rgba8Image img = morvane::Rgba8Image::uninitialized(24, 20);
    std::copy(rgba.begin(), rgba.end(), img.pixels.begin());
    int k = 0;
    for (const auto& png : pngs) {
      ByteVec seed{static_cast<std::uint8_t>(k)};
      seed.insert(seed.end(), png.begin(), png.end());
      write_seed("png_decode_fuzz", std::to_string(k++) + ".png", seed);
    }
    const std::pair<std::uint32_t, std::uint8_t> stripe_ways[] = {{2, 2}, {3, 3}, {4, 4}, {7, 5}};
    for (const auto& [stripes, selector] : stripe_ways) {
      const auto written = morvane::write_png(img, morvane::WorkerPool::shared(), {stripes});
      if (!written) continue;
      ByteVec seed{selector};
      seed.insert(seed.end(), written->begin(), written->end());
      write_seed("png_decode_fuzz", "stripes" + std::to_string(stripes) + ".png", seed);
    }
  }

  const std::string png_url = "data:image/png;base64," + fx::base64(files[0].second);
  const std::string tga_url = "data:image/x-tga;base64," + fx::base64(files[6].second);
  const std::string inner_svg = svg_of(R"~(<text>hi</text><rect width="4" height="4"/>)~");
  const std::string svg_url =
      "data:image/svg+xml;base64," + fx::base64(ByteVec(inner_svg.begin(), inner_svg.end()));
  const std::string svgs[] = {
      svg_of(R"~(<rect x="1" y="1" width="8" height="8" fill="red" stroke="blue"/>)~"),
      svg_of(R"~(<text x="2" y="10">label</text><g><tspan>more</tspan></g>)~"),
      svg_of("<image width=\"8\" height=\"8\" href=\"" + png_url + "\"/>"),
      svg_of("<image width=\"8\" height=\"8\" xlink:href=\"" + tga_url + "\"/>"),
      svg_of("<image width=\"8\" height=\"8\" href=\"" + svg_url + "\"/>"),
      svg_of(
          R"~(<image href="file:///etc/passwd"/><use href="#a"/><rect id="a" width="2" height="2"/>)~"),
      svg_of(
          R"~(<defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/></linearGradient></defs><rect width="9" height="9" fill="url(#g)" style="stroke: url(#g)"/>)~"),
      svg_of(
          R"~(<style>rect { fill: url(data:image/svg+xml;base64,PHN2Zy8+) }</style><rect width="3" height="3"/>)~"),
      svg_of(
          R"~(<filter id="f"><feGaussianBlur stdDeviation="2"/><feMorphology radius="1"/><feTurbulence baseFrequency="0.1" numOctaves="2"/></filter><rect filter="url(#f)" width="5" height="5"/>)~"),
      R"~(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY e "x">]><!-- c --><svg xmlns="http://www.w3.org/2000/svg" xmlns:xi="http://www.w3.org/2001/XInclude" width="4" height="4"><xi:include href="a.svg"/>&e;</svg>)~",
  };
  n = 0;
  for (const auto& svg : svgs) write_seed("svg_sanitize_fuzz", std::to_string(n++) + ".svg", svg);

  const std::string urls[] = {
      png_url,
      "data:,Hello%2C%20World%21",
      "data:text/plain;charset=utf-8,%E2%82%AC",
      " \tDATA:image/png;base64,iVBO\nRw0K GgoA#frag",
      "data:image/svg+xml;utf8,<svg%20xmlns='http://www.w3.org/2000/svg'/>",
      "data:;base64,QQ==",
      "data:image/png;base64,%51%51%3D%3D",
  };
  n = 0;
  for (const auto& url : urls) write_seed("data_url_fuzz", std::to_string(n++), url);

  const char* tools[] = {
      "capabilities",      "inspect",       "pot",         "scale-pot",    "normal-map",
      "compress",          "convert",       "quantize",    "color-adjust", "seamless",
      "remove-background", "material-maps", "texture-rip", "mesh-optimize"};
  n = 0;
  for (const char* tool : tools) {
    for (std::size_t f : {std::size_t{0}, std::size_t{6}}) {
      const std::string request = std::string(R"({"tool":")") + tool + R"(","input":"in.)" +
                                  files[f].first + R"~(","output":"out.png","options":{}})~";
      ByteVec seed(request.begin(), request.end());
      seed.push_back(0);
      seed.insert(seed.end(), files[f].second.begin(), files[f].second.end());
      write_seed("request_dispatch_fuzz", std::to_string(n++) + "-" + tool, seed);
    }
  }
  const std::string requests[] = {
      R"~({"tool":"convert","input":"a.png","output":"b.webp","options":{"format":"webp","quality":50}})~",
      R"~({"tool":"compress","input":"a.png","options":{"compression_type":"jpg","quality":40}})~",
      R"~({"tool":"quantize","input":"a.png","output":"b.png","options":{"colors":4,"dither":true}})~",
      R"~({"tool":"material-maps","input":"a.png","output_dir":"maps","options":{"maps":["normal","roughness"]}})~",
      R"~({"tool":"texture-rip","input":"a.png","output":"r.png","options":{"points":[[0,0],[4,0],[4,3],[0,3]]}})~",
      R"~({"tool":"pot","input":"a.png","output":"p.png","options":{"mode":"pad","overwrite_input":true}})~",
  };
  for (const auto& request : requests) {
    ByteVec seed(request.begin(), request.end());
    seed.push_back(0);
    seed.insert(seed.end(), files[0].second.begin(), files[0].second.end());
    write_seed("request_dispatch_fuzz", std::to_string(n++), seed);
  }

  const char* messages[] = {
      R"~({"cmd":"run_morvane","args":{"request":{"tool":"pot","input":"a.png"}}})~",
      R"~({"cmd":"backend_status"})~",
      R"~({"cmd":"plugin:event|listen","args":{"event":"update-progress","handler":1}})~",
      R"~({"cmd":"plugin:event|unlisten","args":{"event":"update-progress","eventId":1}})~",
      R"~({"cmd":"plugin:event|emit_to","args":{"event":"x","target":{"label":"main"},"payload":[1]}})~",
      R"~({"cmd":"plugin:dialog|open","args":{"options":{"multiple":true,"filters":[{"name":"Images","extensions":["png"]}]}}})~",
      R"~({"cmd":"plugin:dialog|save","args":{"options":null}})~",
      R"~({"cmd":"plugin:webview|get_all_webviews","args":null})~",
      R"~({"cmd":"plugin:shell|open","args":{"path":"https://example.invalid"}})~",
      R"~({"cmd":"9unknown","args":{}})~",
  };
  n = 0;
  for (const char* message : messages)
    write_seed("bridge_message_fuzz", std::to_string(n++), message);

  ByteVec glb{'g', 'l', 'T', 'F'};
  fx::append_le32(glb, 2);
  fx::append_le32(glb, 20);
  fx::append_le32(glb, 0);
  fx::append_le32(glb, 0x4E4F534A);
  write_seed("glb_probe_fuzz", "0.glb", glb);
  write_seed("glb_probe_fuzz", "1.gltf", std::string_view(R"~({"asset":{"version":"2.0"}})~"));

  // Mesh inputs for the reference guard: the first byte picks glTF (or GLB), OBJ or MTL.
  const std::string gltf =
      R"~({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"data:application/octet-stream;base64,AAAAAA=="},{"byteLength":4,"uri":"sub/b%20in.bin"}],"images":[{"uri":"sub/tex.png"},{"uri":"..%2Fsecret.png","mimeType":"image/png"},{"bufferView":0}],"extras":{"uri":"../x"}})~";
  std::string glb_json = R"~({"asset":{"version":"2.0"},"buffers":[{"uri":"link-in/tex.png"}]})~";
  glb_json.resize((glb_json.size() + 3) / 4 * 4, ' ');
  ByteVec glb_seed{0, 'g', 'l', 'T', 'F'};
  fx::append_le32(glb_seed, 2);
  fx::append_le32(glb_seed, static_cast<std::uint32_t>(20 + glb_json.size()));
  fx::append_le32(glb_seed, static_cast<std::uint32_t>(glb_json.size()));
  fx::append_le32(glb_seed, 0x4E4F534A);
  glb_seed.insert(glb_seed.end(), glb_json.begin(), glb_json.end());
  const std::pair<char, std::string> meshes[] = {
      {0, gltf},
      {0,
       R"~({"images":[{"uri":"escape.png","uri":"C:\\t.png"}],"images":[{"uri":"\u002e./a"}]})~"},
      {1,
       "# scene\nmtllib lib.mtl other lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
       "usemtl m\nf 1/1 2/1 3/1\n"},
      {1, "v 0 0 0\rmtllib ..\\x.mtl\r\n\tmtllib link-out/secret.png\n"},
      {2,
       "newmtl m\nKd 1 1 1\nmap_Kd -o 0 0 0 -s 1 1 1 sub/tex.png\nmap_Bump  b.png \r\n"
       "bump -bm 2 escape.png\ndisp d.png\ndecal e.png\nrefl -type sphere s.png\nnorm n.png\n"},
      {2, "newmtl a\n\tmap_d %2e%2e/secret.png\tignored\nmap_Ka\nmap_Ks /etc/passwd\n"},
  };
  n = 0;
  for (const auto& [reader, text] : meshes) {
    ByteVec seed{static_cast<std::uint8_t>(reader)};
    seed.insert(seed.end(), text.begin(), text.end());
    write_seed("mesh_references_fuzz", std::to_string(n++), seed);
  }
  write_seed("mesh_references_fuzz", std::to_string(n++), glb_seed);
  return 0;
}
