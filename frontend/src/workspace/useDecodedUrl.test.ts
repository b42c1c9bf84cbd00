import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useDecodedUrl } from './useDecodedUrl';

// Image decoding under the test's control: each decode waits until the test settles it.
const decodes = new Map<string, { resolve(): void; reject(): void }>();

function settle(url: string, ok: boolean): Promise<void> {
  return act(async () => {
    const decode = decodes.get(url)!;
    if (ok) decode.resolve();
    else decode.reject();
  });
}

describe('useDecodedUrl', () => {
  beforeEach(() => {
    decodes.clear();
    HTMLImageElement.prototype.decode = function decode(this: HTMLImageElement) {
      return new Promise<void>((resolve, reject) => {
        decodes.set(this.getAttribute('src')!, { resolve, reject: () => reject(new Error('x')) });
      });
    };
  });
  afterEach(() => {
    delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
  });

  it('keeps the image shown until the next one is decoded, and drops one overtaken', async () => {
    const start: { url: string | undefined } = { url: 'blob:a' };
    const { result, rerender } = renderHook(({ url }) => useDecodedUrl(url),
                                            { initialProps: start });
    expect(result.current).toBe('blob:a');
    rerender({ url: 'blob:b' });
    expect(result.current).toBe('blob:a');
    await settle('blob:b', true);
    expect(result.current).toBe('blob:b');

    // An image that fails to decode is shown all the same; one replaced first never is.
    rerender({ url: 'blob:c' });
    rerender({ url: 'blob:d' });
    await settle('blob:c', true);
    expect(result.current).toBe('blob:b');
    await settle('blob:d', false);
    expect(result.current).toBe('blob:d');

    // Without an image nothing stays: the next one shows at once.
    rerender({ url: undefined });
    expect(result.current).toBeUndefined();
    rerender({ url: 'blob:e' });
    expect(result.current).toBe('blob:e');
  });

  it('shows each image at once where decoding is not offered', () => {
    delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
    const { result, rerender } = renderHook(({ url }) => useDecodedUrl(url),
                                            { initialProps: { url: 'blob:a' } });
    rerender({ url: 'blob:b' });
    expect(result.current).toBe('blob:b');
  });
});
