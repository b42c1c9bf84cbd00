import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { LONG_DATA_URL, imageUrlOf, releaseImage, releaseImagesNotIn } from './previewImages';
import { objectUrls, type ObjectUrls } from './testObjectUrls';

// A data URL of `bytes` (each below 256), long enough to be made into an object URL.
function longDataUrl(type: string, bytes: number[]): string {
  const repeat = Math.ceil(LONG_DATA_URL / bytes.length);
  return `data:${type};base64,${btoa(String.fromCharCode(...bytes).repeat(repeat))}`;
}

function bytesOf(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.readAsArrayBuffer(blob);
  });
}

describe('preview images', () => {
  let urls: ObjectUrls;
  beforeEach(() => {
    urls = objectUrls();
  });
  afterEach(() => urls.restore());

  it.each([
    ['a short data URL', 'data:image/png;base64,AAEC'],
    ['a URL that is no data URL', `blob:${'x'.repeat(LONG_DATA_URL)}`],
    ['a long data URL that is not base64', `data:image/svg+xml,${'%20'.repeat(LONG_DATA_URL)}`],
  ])('%s is shown as it is', (_name, url) => {
    expect(imageUrlOf(url)).toBe(url);
    expect(urls.made).toEqual([]);
  });

  it('a long data URL becomes an object URL of its bytes and its type', async () => {
    const url = imageUrlOf(longDataUrl('image/webp', [0, 1, 255]));
    expect(url).toBe('blob:1');
    const blob = urls.made[0];
    expect(blob.type).toBe('image/webp');
    const bytes = new Uint8Array(await bytesOf(blob));
    expect(bytes.length).toBe(Math.ceil(LONG_DATA_URL / 3) * 3);
    expect([...bytes.slice(0, 6)]).toEqual([0, 1, 255, 0, 1, 255]);
  });

  it('releases only the object URLs it made, each once', () => {
    const a = imageUrlOf(longDataUrl('image/png', [1]));
    const b = imageUrlOf(longDataUrl('image/png', [2]));
    releaseImagesNotIn([a, b, 'data:image/png;base64,AAEC'], new Set([b]));
    expect(urls.revoked).toEqual([a]);
    releaseImage(a);
    releaseImage('blob:someone-else');
    releaseImage(undefined);
    expect(urls.revoked).toEqual([a]);
    releaseImage(b);
    expect(urls.revoked).toEqual([a, b]);
  });
});
