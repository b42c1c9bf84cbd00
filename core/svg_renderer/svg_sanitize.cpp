#include "svg_sanitize.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "base/limits.hpp"
#include "codecs/byte_source.hpp"
#include "codecs/codec_decoders.hpp"
#include "codecs/image_format.hpp"
#include "codecs/svg/undecoded_size.hpp"
#include "css_references.hpp"
#include "data_url.hpp"
#include "svg_filter_limits.hpp"

namespace morvane {

namespace {

std::string_view local_name(std::string_view qualified) {
  std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool is_href(std::string_view attribute) {
  return local_name(attribute) == "href";
}

bool over_limits(const ImageHeader& h) {
  return h.width > limits::kMaxImageSide || h.height > limits::kMaxImageSide ||
         std::uint64_t{h.width} * h.height > limits::kMaxImagePixels;
}

bool is_text_element(std::string_view name) {
  return name == "text" || name == "tspan" || name == "textPath" || name == "tref" ||
         name == "flowRoot";
}

// pugixml answers false when it has no memory for a new value, and the old value would stay:
// the cleaning stops instead.
template <typename Target>
void set_value(Target target, const std::string& value) {
  if (!target.set_value(value.c_str())) throw std::bad_alloc();
}

// Embedded documents nested deeper than this are left out.
constexpr int kMaxNesting = 8;

Result<std::string> sanitize_document(std::span<const std::uint8_t> data, int depth);

// Markup rather than a raster image: after an optional byte-order mark and blanks, a "<" (UTF-16
// text starts with a byte-order mark or with "<" and a zero byte).
bool looks_like_markup(std::span<const std::uint8_t> d) {
  if (d.size() >= 2 && ((d[0] == 0xFF && d[1] == 0xFE) || (d[0] == 0xFE && d[1] == 0xFF))) {
    return true;
  }
  std::size_t at = d.size() >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF ? 3 : 0;
  while (at < d.size() && (d[at] == ' ' || d[at] == '\t' || d[at] == '\n' || d[at] == '\r')) ++at;
  return at < d.size() && d[at] == '<';
}

// The renderer draws an embedded SVG document itself, with no layer in front of it, so the same
// rules are applied inside: such an image gets the cleaned document as its new data. Returns
// that href, an empty text to leave the image out (too deep, or not well-formed), or nullopt for
// data that is not markup.
std::optional<std::string> embedded_document_href(std::span<const std::uint8_t> bytes, int depth) {
  if (detect_format_by_content(bytes.first(std::min<std::size_t>(bytes.size(), 64)))) {
    return std::nullopt;
  }
  if (!looks_like_markup(bytes)) return std::nullopt;
  if (depth >= kMaxNesting) return std::string();
  auto clean = sanitize_document(bytes, depth + 1);
  if (!clean) return std::string();
  return encode_data_url("image/svg+xml", *clean);
}

// A <style> element's text without the rules and declarations that load another resource. Its
// text parts are read as one (the renderer joins them) and replaced by one when anything changes.
void clean_style_text(pugi::xml_node style) {
  std::string text;
  std::vector<pugi::xml_node> parts;
  for (pugi::xml_node child : style.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
      parts.push_back(child);
    }
  }
  std::string cleaned = drop_outside_references(text);
  if (cleaned == text) return;
  for (auto& part : parts) style.remove_child(part);
  set_value(style.append_child(pugi::node_pcdata), cleaned);
}

// Every attribute but href: filter settings are clamped, a style attribute loses the
// declarations that load another resource, and any other attribute holding such a url(...)
// (fill, stroke, filter, mask, clip-path, marker-*, ...) is left out. False when the attribute is
// to be removed.
bool clean_attribute(std::string_view element, pugi::xml_attribute attr) {
  std::string_view name = attr.name();
  if (auto clamped = clamped_filter_value(element, name, attr.value())) {
    if (clamped->empty()) return false;
    set_value(attr, *clamped);
    return true;
  }
  if (name == "style") {
    std::string cleaned = drop_outside_references(attr.value());
    if (cleaned != attr.value()) set_value(attr, cleaned);
    return true;
  }
  return !has_outside_reference(attr.value());
}

}  // namespace

bool embedded_image_refused(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) return true;
  auto format = detect_format_by_content(bytes.first(std::min<std::size_t>(bytes.size(), 64)));
  // Data in no format the codecs recognise, and not a document: the renderer's own loaders read
  // formats such as TGA or XPM with no size limit at all, so such an image is left out.
  if (!format) return !looks_like_markup(bytes);
  if (is_decoded_format(*format)) {
    MemorySource source(bytes);
    auto header = read_image_header(*format, source);
    return header && over_limits(*header);
  }
  auto size = undecoded_size(*format, bytes);
  return size && over_limits(*size);
}

Result<std::string> sanitize_svg(std::span<const std::uint8_t> data) {
  return sanitize_document(data, 0);
}

namespace {

Result<std::string> sanitize_document(std::span<const std::uint8_t> data, int depth) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_auto);
  if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!parsed) {
    return fail(std::string("SVG data is not well-formed XML: ") + parsed.description() +
                " at byte " + std::to_string(parsed.offset));
  }

  std::vector<pugi::xml_node> doomed;
  // Walk every element without recursion (documents may nest deeply).
  pugi::xml_node node = doc.first_child();
  while (node) {
    bool descend = true;
    if (node.type() == pugi::node_element) {
      std::string_view name = local_name(node.name());
      if (is_text_element(name) || name == "include") {
        doomed.push_back(node);
        descend = false;
      } else {
        bool is_image = name == "image" || name == "feImage";
        if (name == "style") clean_style_text(node);
        std::vector<pugi::xml_attribute> dropped;
        for (pugi::xml_attribute attr : node.attributes()) {
          if (!is_href(attr.name())) {
            if (!clean_attribute(name, attr)) dropped.push_back(attr);
            continue;
          }
          std::string_view value = attr.value();
          std::size_t first = value.find_first_not_of(" \t\r\n");
          bool fragment = first != std::string_view::npos && value[first] == '#';
          if (fragment) continue;
          if (is_image && is_data_url(value)) {
            auto bytes = decode_data_url(value);
            if (bytes && embedded_image_refused(*bytes)) {
              doomed.push_back(node);
              descend = false;
              break;
            }
            if (bytes) {
              if (auto href = embedded_document_href(*bytes, depth)) {
                if (href->empty()) {
                  doomed.push_back(node);
                  descend = false;
                  break;
                }
                set_value(attr, *href);
              }
            }
            continue;
          }
          if (is_image) {
            doomed.push_back(node);
            descend = false;
            break;
          }
          dropped.push_back(attr);
        }
        if (descend) {
          for (auto attr : dropped) node.remove_attribute(attr);
        }
      }
    } else if (node.type() != pugi::node_document) {
      descend = false;
    }
    if (descend && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  for (auto& n : doomed) n.parent().remove_child(n);

  // Written straight into the text that is returned (a string stream would copy it once more).
  struct TextWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
      text.append(static_cast<const char*>(data), size);
    }
  } out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(out.text);
}

}  // namespace

}  // namespace morvane
