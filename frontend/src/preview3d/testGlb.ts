// Builds small GLB files for tests: one triangle-list mesh from positions and indices.

function padded(bytes: Uint8Array, fill: number): Uint8Array {
  const size = Math.ceil(bytes.byteLength / 4) * 4;
  const out = new Uint8Array(size).fill(fill);
  out.set(bytes);
  return out;
}

export function meshGlb(positions: number[], indices: number[]): Uint8Array<ArrayBuffer> {
  const positionBytes = new Uint8Array(Float32Array.from(positions).buffer);
  const indexBytes = padded(new Uint8Array(Uint32Array.from(indices).buffer), 0);
  const min = [0, 1, 2].map((axis) => Math.min(...positions.filter((_, i) => i % 3 === axis)));
  const max = [0, 1, 2].map((axis) => Math.max(...positions.filter((_, i) => i % 3 === axis)));
  const json = {
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
    buffers: [{ byteLength: positionBytes.byteLength + indexBytes.byteLength }],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: positionBytes.byteLength, target: 34962 },
      {
        buffer: 0,
        byteOffset: positionBytes.byteLength,
        byteLength: indices.length * 4,
        target: 34963,
      },
    ],
    accessors: [
      { bufferView: 0, componentType: 5126, count: positions.length / 3, type: 'VEC3', min, max },
      { bufferView: 1, componentType: 5125, count: indices.length, type: 'SCALAR' },
    ],
  };
  const jsonBytes = padded(new TextEncoder().encode(JSON.stringify(json)), 0x20);
  const bin = new Uint8Array(positionBytes.byteLength + indexBytes.byteLength);
  bin.set(positionBytes);
  bin.set(indexBytes, positionBytes.byteLength);
  const total = 12 + 8 + jsonBytes.byteLength + 8 + bin.byteLength;
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  view.setUint32(0, 0x46546c67, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, total, true);
  view.setUint32(12, jsonBytes.byteLength, true);
  view.setUint32(16, 0x4e4f534a, true);
  out.set(jsonBytes, 20);
  const binAt = 20 + jsonBytes.byteLength;
  view.setUint32(binAt, bin.byteLength, true);
  view.setUint32(binAt + 4, 0x004e4942, true);
  out.set(bin, binAt + 8);
  return out;
}

// A box of the given size whose lowest corner sits at `at`.
export function boxGlb(size: [number, number, number], at: [number, number, number] = [0, 0, 0]) {
  const positions: number[] = [];
  for (let i = 0; i < 8; i += 1) {
    positions.push(
      at[0] + (i & 1 ? size[0] : 0),
      at[1] + (i & 2 ? size[1] : 0),
      at[2] + (i & 4 ? size[2] : 0),
    );
  }
  // Two triangles per face.
  const faces = [
    [0, 1, 3, 2],
    [4, 6, 7, 5],
    [0, 4, 5, 1],
    [2, 3, 7, 6],
    [0, 2, 6, 4],
    [1, 5, 7, 3],
  ];
  const indices = faces.flatMap(([a, b, c, d]) => [a, b, c, a, c, d]);
  return meshGlb(positions, indices);
}

// Standard padded base64 of the bytes, as the back end sends a mesh.
export function encodeBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

// The same GLB with its binary chunk moved into the document as a data URL buffer (`uri` as
// given, else base64 of the chunk), so the file holds a JSON chunk only.
export function withInlineBuffer(
  glb: Uint8Array,
  uri: (bin: Uint8Array) => string = (bin) =>
    'data:application/octet-stream;base64,' + encodeBase64(bin),
): Uint8Array<ArrayBuffer> {
  const view = new DataView(glb.buffer, glb.byteOffset, glb.byteLength);
  const jsonLength = view.getUint32(12, true);
  const json = JSON.parse(new TextDecoder().decode(glb.subarray(20, 20 + jsonLength)));
  const binAt = 20 + jsonLength;
  const bin = glb.subarray(binAt + 8, binAt + 8 + view.getUint32(binAt, true));
  json.buffers[0].uri = uri(bin);
  const jsonBytes = padded(new TextEncoder().encode(JSON.stringify(json)), 0x20);
  const out = new Uint8Array(20 + jsonBytes.byteLength);
  const outView = new DataView(out.buffer);
  outView.setUint32(0, 0x46546c67, true);
  outView.setUint32(4, 2, true);
  outView.setUint32(8, out.byteLength, true);
  outView.setUint32(12, jsonBytes.byteLength, true);
  outView.setUint32(16, 0x4e4f534a, true);
  out.set(jsonBytes, 20);
  return out;
}
