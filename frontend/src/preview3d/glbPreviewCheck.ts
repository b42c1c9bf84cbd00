// Vets GLB bytes before the glTF loader sees them: the container must be sound, nothing may point
// outside the file, and what the loader would allocate stays within the preview's budgets.
import { errorText } from '../errorText';

export const MAX_PREVIEW_IMAGE_BYTES = 67_108_864; // 64 MiB per embedded image
const MAX_PREVIEW_VERTEX_BYTES = 134_217_728; // 128 MiB of accessor data the loader creates

const GLB_MAGIC = 0x46546c67; // "glTF"
const CHUNK_JSON = 0x4e4f534a; // "JSON"
const HEADER_BYTES = 12;
const CHUNK_HEADER_BYTES = 8;

const COMPONENT_BYTES: ReadonlyMap<unknown, number> = new Map([
  [5120, 1],
  [5121, 1],
  [5122, 2],
  [5123, 2],
  [5125, 4],
  [5126, 4],
]);

const TYPE_COMPONENTS: ReadonlyMap<unknown, number> = new Map([
  ['SCALAR', 1],
  ['VEC2', 2],
  ['VEC3', 3],
  ['VEC4', 4],
  ['MAT2', 4],
  ['MAT3', 9],
  ['MAT4', 16],
]);

// The entries of a glTF list. The loader indexes lists by number, which works on plain objects
// as well, so an object's values count as entries too.
function entries(list: unknown): unknown[] {
  return list !== null && typeof list === 'object' ? Object.values(list) : [];
}

function field(value: unknown, key: string): unknown {
  if (value === null || typeof value !== 'object') return undefined;
  return (value as Record<string, unknown>)[key];
}

function isSafeCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;
}

// The loader fetches any uri that is not a data URL (even one that is not text, after turning it
// into text), so only a missing uri or data URL text passes.
function pointsOutside(entry: unknown): boolean {
  const uri = field(entry, 'uri');
  return uri !== undefined && !(typeof uri === 'string' && uri.startsWith('data:'));
}

function checkDocument(json: unknown): string | null {
  for (const entry of [...entries(field(json, 'buffers')), ...entries(field(json, 'images'))]) {
    if (pointsOutside(entry)) return 'External GLB resources are not allowed in preview.';
  }

  const bufferViews = field(json, 'bufferViews');
  for (const image of entries(field(json, 'images'))) {
    const index = field(image, 'bufferView');
    if (index === undefined) continue;
    const named = typeof index === 'number' || typeof index === 'string';
    const byteLength = field(named ? field(bufferViews, String(index)) : undefined, 'byteLength');
    if (!isSafeCount(byteLength)) return 'Invalid GLB image buffer view.';
    if (byteLength > MAX_PREVIEW_IMAGE_BYTES) return 'GLB embedded image is too large for preview.';
  }

  let created = 0;
  for (const accessor of entries(field(json, 'accessors'))) {
    if (accessor === null) continue;
    const components = TYPE_COMPONENTS.get(field(accessor, 'type'));
    const componentBytes = COMPONENT_BYTES.get(field(accessor, 'componentType'));
    if (components === undefined || componentBytes === undefined) {
      return 'Unsupported GLB accessor type.';
    }
    const count = field(accessor, 'count');
    if (!isSafeCount(count)) return 'Invalid GLB accessor count.';
    const size = components * componentBytes * count;
    if (!isSafeCount(size)) return 'Invalid GLB accessor size.';
    // Without a buffer view, or sparse, the loader creates the data rather than reading it.
    const onView = typeof field(accessor, 'bufferView') === 'number';
    if (!onView || field(accessor, 'sparse') !== undefined) {
      created += size;
      if (created > MAX_PREVIEW_VERTEX_BYTES) return 'GLB vertex data exceeds the preview budget.';
    }
  }
  return null;
}

// Answers null when the bytes may be handed to the loader, else the reason they may not.
export function glbPreviewCheck(bytes: Uint8Array): string | null {
  if (bytes.byteLength < 20) return 'Invalid GLB: file is too small.';
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.getUint32(0, true) !== GLB_MAGIC || view.getUint32(4, true) !== 2) {
    return 'Invalid GLB header.';
  }
  const length = view.getUint32(8, true);
  if (length < 20 || length > bytes.byteLength) return 'Invalid GLB length.';

  // The loader walks every chunk and keeps the last JSON chunk it meets, so every JSON chunk
  // is vetted, not only the first.
  const documents: unknown[] = [];
  const decoder = new TextDecoder();
  for (let at = HEADER_BYTES; at + CHUNK_HEADER_BYTES <= length; ) {
    const dataLength = view.getUint32(at, true);
    const type = view.getUint32(at + 4, true);
    const start = at + CHUNK_HEADER_BYTES;
    if (start + dataLength > length) return 'Truncated GLB chunk.';
    if (type === CHUNK_JSON) {
      const text = decoder.decode(bytes.subarray(start, start + dataLength)).trim();
      try {
        documents.push(JSON.parse(text));
      } catch (error) {
        return errorText(error);
      }
    }
    at = start + dataLength;
  }
  if (documents.length === 0) return 'GLB has no JSON chunk.';

  for (const json of documents) {
    const failure = checkDocument(json);
    if (failure !== null) return failure;
  }
  return null;
}
