import { afterEach, describe, expect, it, vi } from 'vitest';
import { Box3, Mesh, Vector3, type Object3D } from 'three';
import { dataUriBytes } from './dataUri';
import { glbPreviewCheck } from './glbPreviewCheck';
import { previewServices } from './previewServices';
import { boxGlb, withInlineBuffer } from './testGlb';

const text = (bytes: Uint8Array | null) =>
  bytes === null ? null : new TextDecoder().decode(bytes);

describe('dataUriBytes', () => {
  it.each([
    ['base64 with a type', 'data:application/octet-stream;base64,aGVsbG8=', 'hello'],
    ['base64 without padding', 'data:application/gltf-buffer;base64,aGVsbG8', 'hello'],
    ['base64 with blanks', 'data:;base64,aGVs\nbG8 =', 'hello'],
    ['base64 percent-encoded', 'data:;base64,a%47Vsb%47%38%3D', 'hello'],
    ['any letter case', 'DATA:application/octet-stream;BASE64,aGVsbG8=', 'hello'],
    ['plain text', 'data:text/plain,hello', 'hello'],
    ['percent-encoded bytes', 'data:,h%65llo%2', 'hello%2'],
    ['an empty body', 'data:application/octet-stream;base64,', ''],
  ])('reads %s', (_name, uri, expected) => {
    expect(text(dataUriBytes(uri))).toBe(expected);
  });

  it('answers bytes that own their whole buffer', () => {
    const bytes = dataUriBytes('data:;base64,AAECAw==');
    expect(bytes && [...new Uint8Array(bytes.buffer)]).toEqual([0, 1, 2, 3]);
  });

  it.each([
    ['not a data URL', 'https://example.com/mesh.bin'],
    ['a relative path', 'mesh.bin'],
    ['no comma', 'data:application/octet-stream;base64'],
    ['a character outside base64', 'data:;base64,aGVs*G8='],
    ['a lone trailing digit', 'data:;base64,aGVsb'],
    ['padding in the middle', 'data:;base64,aG=sbG8='],
  ])('refuses %s', (_name, uri) => {
    expect(dataUriBytes(uri)).toBeNull();
  });
});

describe('the glTF loader of the 3D view', () => {
  afterEach(() => vi.unstubAllGlobals());

  // The page's policy refuses every fetch the loader could make.
  const refuseFetch = () => {
    const fetch = vi.fn(() => Promise.reject(new TypeError('refused by the page policy')));
    vi.stubGlobal('fetch', fetch);
    return fetch;
  };

  const height = (scene: Object3D) => new Box3().setFromObject(scene).getSize(new Vector3()).y;

  it.each([
    ['base64', undefined],
    ['percent-encoded', (bin: Uint8Array) =>
      'data:application/octet-stream,' +
      [...bin].map((b) => '%' + b.toString(16).padStart(2, '0')).join('')],
  ])('reads a buffer given as a %s data URL without fetching it', async (_name, uri) => {
    const fetch = refuseFetch();
    const glb = withInlineBuffer(boxGlb([1, 3, 1]), uri);
    expect(glbPreviewCheck(glb)).toBeNull();
    const loaded = await previewServices.parseGlb(glb.buffer);
    let meshes = 0;
    loaded.scene.traverse((object) => {
      if (object instanceof Mesh) meshes += 1;
    });
    expect(meshes).toBe(1);
    expect(height(loaded.scene)).toBeCloseTo(3, 5);
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each([
    ['an external file', 'https://example.com/mesh.bin'],
    ['a malformed data URL', 'data:application/octet-stream;base64,*'],
  ])('refuses a buffer at %s without fetching it', async (_name, uri) => {
    const fetch = refuseFetch();
    const glb = withInlineBuffer(boxGlb([1, 1, 1]), () => uri);
    await expect(previewServices.parseGlb(glb.buffer)).rejects.toThrow(/Failed to load buffer/);
    expect(fetch).not.toHaveBeenCalled();
  });

  it('still reads the file\'s own binary chunk', async () => {
    refuseFetch();
    const loaded = await previewServices.parseGlb(boxGlb([2, 2, 2]).buffer);
    expect(height(loaded.scene)).toBeCloseTo(2, 5);
  });
});
