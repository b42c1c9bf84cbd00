// Files the end-to-end checks and the window benchmarks make for themselves: PNG and TGA pictures,
// OBJ and GLB meshes.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An 8-bit PNG whose pixel (x, y) is `pixel(x, y)`: [r, g, b, a], or [r, g, b] when `channels`
// is 3 (an opaque RGB PNG).
export function pngBytes(width, height, pixel, channels = 4) {
  const stride = width * channels + 1;
  const raw = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) raw.set(pixel(x, y), y * stride + 1 + x * channels);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, channels === 3 ? 2 : 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Writes an 8-bit RGBA PNG whose pixel (x, y) is `pixel(x, y)` = [r, g, b, a].
export function writePng(path, width, height, pixel) {
  writeFileSync(path, pngBytes(width, height, pixel));
  return path;
}

// A brick-like test texture: mortar lines on a warm gradient, opaque.
export function brickPixel(x, y) {
  const mortar = y % 16 < 2 || (x + (Math.floor(y / 16) % 2) * 8) % 16 < 2;
  return mortar ? [200, 200, 190, 255] : [150 + (x % 50), 60 + (y % 40), 40, 255];
}

// A subject on a flat background, for background removal.
export function subjectPixel(x, y, size = 64) {
  const c = size / 2;
  const inside = (x - c) ** 2 + (y - c) ** 2 < (size / 4) ** 2;
  return inside ? [220, 40, 40, 255] : [30, 200, 60, 255];
}

// An uncompressed 24-bit TGA whose pixel (x, y) is `pixel(x, y)` = [r, g, b, ...], rows from the
// top.
export function writeTga(path, width, height, pixel) {
  const bytes = Buffer.alloc(18 + width * height * 3);
  bytes[2] = 2;
  bytes.writeUInt16LE(width, 12);
  bytes.writeUInt16LE(height, 14);
  bytes[16] = 24;
  bytes[17] = 0x20;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const [r, g, b] = pixel(x, y);
      bytes.set([b, g, r], 18 + (y * width + x) * 3);
    }
  }
  writeFileSync(path, bytes);
  return path;
}

// A small closed mesh (a tetrahedron) as OBJ text.
export function writeObj(path) {
  writeFileSync(path, 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n');
  return path;
}

// A box centred on (cx, cy, cz): 24 corners (4 per face, for its own texture coordinates), 12
// triangles.
export function boxMesh([sx, sy, sz], [cx, cy, cz] = [0, 0, 0]) {
  const faces = [
    [[1, -1, -1], [1, 1, -1], [1, 1, 1], [1, -1, 1]],
    [[-1, -1, 1], [-1, 1, 1], [-1, 1, -1], [-1, -1, -1]],
    [[-1, 1, -1], [-1, 1, 1], [1, 1, 1], [1, 1, -1]],
    [[-1, -1, 1], [-1, -1, -1], [1, -1, -1], [1, -1, 1]],
    [[-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]],
    [[1, -1, -1], [-1, -1, -1], [-1, 1, -1], [1, 1, -1]],
  ];
  const positions = [];
  const uvs = [];
  const indices = [];
  faces.forEach((corners, f) => {
    corners.forEach(([x, y, z], i) => {
      positions.push(cx + (x * sx) / 2, cy + (y * sy) / 2, cz + (z * sz) / 2);
      uvs.push(i === 1 || i === 2 ? 1 : 0, i >= 2 ? 1 : 0);
    });
    indices.push(f * 4, f * 4 + 1, f * 4 + 2, f * 4, f * 4 + 2, f * 4 + 3);
  });
  return { positions, uvs, indices };
}

// A 317 × 317 vertex grid with a little relief: 200,000 triangles (the benchmarks' mesh).
export function gridMesh() {
  const n = 317;
  const positions = [];
  const indices = [];
  for (let y = 0; y < n; y += 1) {
    for (let x = 0; x < n; x += 1) {
      positions.push(x, y, Number((Math.sin(x * 0.1) * Math.cos(y * 0.1)).toFixed(4)));
    }
  }
  for (let y = 0; y < n - 1; y += 1) {
    for (let x = 0; x < n - 1; x += 1) {
      const a = y * n + x;
      indices.push(a, a + 1, a + n, a + 1, a + n + 1, a + n);
    }
  }
  return { positions, indices };
}

// A mesh of boxMesh's form as OBJ text: its corners and triangles.
export function objText({ positions, indices }) {
  const lines = [];
  for (let i = 0; i < positions.length; i += 3) {
    lines.push(`v ${positions[i]} ${positions[i + 1]} ${positions[i + 2]}`);
  }
  for (let i = 0; i < indices.length; i += 3) {
    lines.push(`f ${indices[i] + 1} ${indices[i + 1] + 1} ${indices[i + 2] + 1}`);
  }
  return lines.join('\n') + '\n';
}

const pad4 = (buffer, fill) =>
  Buffer.concat([buffer, Buffer.alloc((4 - (buffer.length % 4)) % 4, fill)]);

// A GLB of one mesh (positions, optional texture coordinates and PNG colour texture embedded in
// the binary chunk). `edit(json)` may change the document before it is written.
export function glbBytes({ positions, uvs, indices }, { png, edit } = {}) {
  const parts = [];
  const bufferViews = [];
  const add = (bytes, target) => {
    const offset = parts.reduce((n, p) => n + p.length, 0);
    bufferViews.push({ buffer: 0, byteOffset: offset, byteLength: bytes.length, ...(target ? { target } : {}) });
    parts.push(pad4(bytes, 0));
    return bufferViews.length - 1;
  };
  const axis = (a, f) => f(...positions.filter((_, i) => i % 3 === a));
  const accessors = [
    {
      bufferView: add(Buffer.from(Float32Array.from(positions).buffer), 34962),
      componentType: 5126,
      count: positions.length / 3,
      type: 'VEC3',
      min: [0, 1, 2].map((a) => axis(a, Math.min)),
      max: [0, 1, 2].map((a) => axis(a, Math.max)),
    },
    {
      bufferView: add(Buffer.from(Uint32Array.from(indices).buffer), 34963),
      componentType: 5125,
      count: indices.length,
      type: 'SCALAR',
    },
  ];
  const attributes = { POSITION: 0 };
  const json = {
    asset: { version: '2.0', generator: 'morvane e2e' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes, indices: 1, material: 0 }] }],
    materials: [{ pbrMetallicRoughness: { baseColorFactor: [0.8, 0.6, 0.3, 1], metallicFactor: 0 } }],
    accessors,
  };
  if (uvs && png) {
    accessors.push({
      bufferView: add(Buffer.from(Float32Array.from(uvs).buffer), 34962),
      componentType: 5126,
      count: uvs.length / 2,
      type: 'VEC2',
    });
    attributes.TEXCOORD_0 = 2;
    json.images = [{ bufferView: add(png), mimeType: 'image/png' }];
    json.textures = [{ source: 0 }];
    json.materials = [{ pbrMetallicRoughness: { baseColorTexture: { index: 0 }, metallicFactor: 0 } }];
  }
  const bin = Buffer.concat(parts);
  json.bufferViews = bufferViews;
  json.buffers = [{ byteLength: bin.length }];
  edit?.(json);
  return glbFile(json, bin);
}

// The GLB file of a glTF document and, when there is one, its binary chunk.
function glbFile(json, bin) {
  const text = pad4(Buffer.from(JSON.stringify(json)), 0x20);
  const chunkHead = (length, type) => {
    const h = Buffer.alloc(8);
    h.writeUInt32LE(length, 0);
    h.writeUInt32LE(type, 4);
    return h;
  };
  const chunks = [chunkHead(text.length, 0x4e4f534a), text];
  if (bin) chunks.push(chunkHead(bin.length, 0x004e4942), bin);
  const body = Buffer.concat(chunks);
  const header = Buffer.alloc(12);
  header.writeUInt32LE(0x46546c67, 0);
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + body.length, 8);
  return Buffer.concat([header, body]);
}

// The same GLB with its binary chunk moved into the document as a base64 data URL buffer, so the
// file holds a JSON chunk only.
export function withInlineBuffer(glb) {
  const jsonLength = glb.readUInt32LE(12);
  const json = JSON.parse(glb.toString('utf8', 20, 20 + jsonLength));
  const binAt = 20 + jsonLength;
  const bin = glb.subarray(binAt + 8, binAt + 8 + glb.readUInt32LE(binAt));
  json.buffers[0].uri = 'data:application/octet-stream;base64,' + bin.toString('base64');
  return glbFile(json);
}
