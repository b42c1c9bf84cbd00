import { describe, expect, it } from 'vitest';
import { decodeBase64 } from './base64';
import { encodeBase64 } from './preview3d/testGlb';

const same = (a: Uint8Array, b: Uint8Array) =>
  a.length === b.length && a.every((v, i) => v === b[i]);

describe('decodeBase64 without a native decoder', () => {
  const long = Uint8Array.from({ length: 3 * (1 << 21) + 2 }, (_, i) => (i * 7919) & 0xff);
  it.each([
    ['nothing', new Uint8Array(0)],
    ['one byte', Uint8Array.of(0xff)],
    ['two bytes', Uint8Array.of(0, 0xfe)],
    ['three bytes', Uint8Array.of(1, 2, 3)],
    ['more than one decoding step', long],
  ])('%s', (_name, bytes) => {
    const decoded = decodeBase64(encodeBase64(bytes), undefined);
    expect(decoded.byteOffset).toBe(0);
    expect(decoded.buffer.byteLength).toBe(bytes.byteLength);
    expect(same(decoded, bytes)).toBe(true);
  });

  it.each([['A'], ['AB*D'], ['AAAA AAA']])('refuses %j', (text) => {
    expect(() => decodeBase64(text, undefined)).toThrow();
  });
});
