// Files the end-to-end checks make for themselves: small RGBA PNGs and an OBJ mesh.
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

// A small closed mesh (a tetrahedron) as OBJ text.
export function writeObj(path) {
  writeFileSync(path, 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n');
  return path;
}
