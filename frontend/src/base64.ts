// Standard base64 text (padded, no line breaks) to bytes. The answer owns its whole buffer, so
// `bytes.buffer` can go to the glTF loader as it is.

type FromBase64 = (text: string) => Uint8Array<ArrayBuffer>;

// Characters decoded per step of the fallback: a multiple of 4, so every step ends on a group.
const STEP = 1 << 22;

export function decodeBase64(
  text: string,
  native: FromBase64 | undefined = (Uint8Array as unknown as { fromBase64?: FromBase64 })
    .fromBase64,
): Uint8Array<ArrayBuffer> {
  if (native) return native.call(Uint8Array, text);
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const bytes = new Uint8Array(Math.max(0, (text.length / 4) * 3 - padding) | 0);
  let at = 0;
  for (let start = 0; start < text.length; start += STEP) {
    const binary = atob(text.slice(start, start + STEP));
    if (at + binary.length > bytes.length) throw new Error('Invalid base64 text.');
    for (let i = 0; i < binary.length; i += 1) bytes[at + i] = binary.charCodeAt(i);
    at += binary.length;
  }
  if (at !== bytes.length) throw new Error('Invalid base64 text.');
  return bytes;
}
