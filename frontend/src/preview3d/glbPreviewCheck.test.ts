import { describe, expect, it } from 'vitest';
import { glbPreviewCheck, MAX_PREVIEW_IMAGE_BYTES } from './glbPreviewCheck';

const JSON_CHUNK = 0x4e4f534a;
const BIN_CHUNK = 0x004e4942;

interface Chunk {
  type: number;
  data: Uint8Array;
  // The data length written in the chunk header, when it differs from the data.
  declared?: number;
}

function jsonChunk(json: unknown): Chunk {
  return { type: JSON_CHUNK, data: new TextEncoder().encode(JSON.stringify(json)) };
}

function textChunk(text: string): Chunk {
  return { type: JSON_CHUNK, data: new TextEncoder().encode(text) };
}

function binChunk(size: number): Chunk {
  return { type: BIN_CHUNK, data: new Uint8Array(size) };
}

// A GLB container around the chunks; the header fields can be overridden.
function glb(chunks: Chunk[], header: { magic?: number; version?: number; length?: number } = {}) {
  const size = 12 + chunks.reduce((n, c) => n + 8 + c.data.byteLength, 0);
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, header.magic ?? 0x46546c67, true);
  view.setUint32(4, header.version ?? 2, true);
  view.setUint32(8, header.length ?? size, true);
  let at = 12;
  for (const chunk of chunks) {
    view.setUint32(at, chunk.declared ?? chunk.data.byteLength, true);
    view.setUint32(at + 4, chunk.type, true);
    bytes.set(chunk.data, at + 8);
    at += 8 + chunk.data.byteLength;
  }
  return bytes;
}

const asset = { version: '2.0' };
const triangle = {
  asset,
  buffers: [{ byteLength: 36 }],
  bufferViews: [{ buffer: 0, byteLength: 36 }],
  accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3' }],
};
const withJson = (json: unknown) => glb([jsonChunk(json), binChunk(36)]);
const imageOnView = (byteLength: number) =>
  withJson({ ...triangle, bufferViews: [{ buffer: 0, byteLength }], images: [{ bufferView: 0 }] });
const accessor = (fields: Record<string, unknown>) =>
  withJson({ asset, accessors: [{ componentType: 5126, count: 1, type: 'VEC3', ...fields }] });

// JSON.parse's own message for this text, whatever the engine words it as.
function parserMessage(text: string): string {
  try {
    JSON.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error('the text parsed');
}

describe('glbPreviewCheck', () => {
  const sound = withJson(triangle);
  const cases: [string, Uint8Array, string | null][] = [
    ['a sound GLB', sound, null],
    ['19 bytes', sound.subarray(0, 19), 'Invalid GLB: file is too small.'],
    ['a header and one empty JSON object', glb([textChunk('{}')]), null],
    ['another magic', glb([jsonChunk(triangle)], { magic: 0x46546c66 }), 'Invalid GLB header.'],
    ['version 1', glb([jsonChunk(triangle)], { version: 1 }), 'Invalid GLB header.'],
    ['declared length below 20', glb([jsonChunk(triangle)], { length: 19 }), 'Invalid GLB length.'],
    [
      'declared length past the end',
      glb([jsonChunk(triangle)], { length: 10_000 }),
      'Invalid GLB length.',
    ],
    [
      'a chunk past the declared length',
      glb([jsonChunk(triangle), { ...binChunk(36), declared: 40 }]),
      'Truncated GLB chunk.',
    ],
    ['no JSON chunk', glb([binChunk(16)]), 'GLB has no JSON chunk.'],
    [
      'a JSON chunk wholly beyond a shorter declared length',
      glb([binChunk(16), jsonChunk(triangle)], { length: 12 + 8 + 16 }),
      'GLB has no JSON chunk.',
    ],
    ['JSON that does not parse', glb([textChunk('{"asset": ')]), parserMessage('{"asset":')],
    ['JSON with spaces around it', glb([textChunk('  {"asset":{"version":"2.0"}}  \n')]), null],
    [
      'an external buffer',
      withJson({ ...triangle, buffers: [{ byteLength: 36, uri: 'mesh.bin' }] }),
      'External GLB resources are not allowed in preview.',
    ],
    [
      'an external image',
      withJson({ ...triangle, images: [{ uri: 'https://example.com/a.png' }] }),
      'External GLB resources are not allowed in preview.',
    ],
    [
      'a uri that is not text',
      withJson({ ...triangle, images: [{ uri: ['https://example.com/a.png'] }] }),
      'External GLB resources are not allowed in preview.',
    ],
    [
      'a list given as an object',
      withJson({ ...triangle, buffers: { 0: { uri: '//example.com/a.bin' } } }),
      'External GLB resources are not allowed in preview.',
    ],
    [
      'data URIs',
      withJson({
        ...triangle,
        buffers: [{ byteLength: 3, uri: 'data:application/octet-stream;base64,AAAA' }],
        images: [{ uri: 'data:image/png;base64,AAAA' }],
      }),
      null,
    ],
    [
      'a later JSON chunk with an external buffer',
      glb([jsonChunk(triangle), binChunk(36), jsonChunk({ asset, buffers: [{ uri: 'x.bin' }] })]),
      'External GLB resources are not allowed in preview.',
    ],
    [
      'an image on a buffer view that does not exist',
      withJson({ ...triangle, images: [{ bufferView: 3, mimeType: 'image/png' }] }),
      'Invalid GLB image buffer view.',
    ],
    [
      'an image on a buffer view with a negative length',
      imageOnView(-1),
      'Invalid GLB image buffer view.',
    ],
    [
      'an image on a buffer view of exactly 64 MiB',
      imageOnView(MAX_PREVIEW_IMAGE_BYTES),
      null,
    ],
    [
      'an image on a buffer view over 64 MiB',
      imageOnView(MAX_PREVIEW_IMAGE_BYTES + 1),
      'GLB embedded image is too large for preview.',
    ],
    ['accessor type VEC5', accessor({ type: 'VEC5' }), 'Unsupported GLB accessor type.'],
    ['component type 5124', accessor({ componentType: 5124 }), 'Unsupported GLB accessor type.'],
    ['accessor without a type', accessor({ type: undefined }), 'Unsupported GLB accessor type.'],
    ['a null accessor', withJson({ asset, accessors: [null] }), null],
    ['a negative count', accessor({ count: -1 }), 'Invalid GLB accessor count.'],
    ['a fractional count', accessor({ count: 1.5 }), 'Invalid GLB accessor count.'],
    ['a count given as text', accessor({ count: '3' }), 'Invalid GLB accessor count.'],
    ['a count past the safe integers', accessor({ count: 2 ** 53 }), 'Invalid GLB accessor count.'],
    [
      'a size past the safe integers',
      accessor({ count: 2 ** 53 - 1, type: 'MAT4' }),
      'Invalid GLB accessor size.',
    ],
    [
      '10,000,000 VEC4 floats without a buffer view',
      accessor({ count: 10_000_000, type: 'VEC4' }),
      'GLB vertex data exceeds the preview budget.',
    ],
    [
      '8,388,608 VEC4 floats without a buffer view: exactly the budget',
      accessor({ count: 8_388_608, type: 'VEC4' }),
      null,
    ],
    [
      'two accessors without buffer views together over the budget',
      withJson({
        asset,
        accessors: [
          { componentType: 5126, count: 5_000_000, type: 'VEC4' },
          { componentType: 5126, count: 5_000_000, type: 'VEC3' },
        ],
      }),
      'GLB vertex data exceeds the preview budget.',
    ],
    [
      'a sparse accessor on buffer view 0 over the budget',
      accessor({ bufferView: 0, count: 10_000_000, type: 'VEC4', sparse: { count: 1 } }),
      'GLB vertex data exceeds the preview budget.',
    ],
    [
      'an accessor on buffer view 0 counts nothing',
      accessor({ bufferView: 0, count: 10_000_000, type: 'VEC4' }),
      null,
    ],
  ];

  it.each(cases)('%s', (_name, bytes, expected) => {
    expect(glbPreviewCheck(bytes)).toBe(expected);
  });

  it('reads a GLB that starts inside a larger buffer', () => {
    const inner = withJson(triangle);
    const outer = new Uint8Array(inner.byteLength + 5);
    outer.set(inner, 5);
    expect(glbPreviewCheck(outer.subarray(5))).toBeNull();
  });
});
