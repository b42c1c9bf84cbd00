import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useDisplayUrl } from './useDisplayUrl';

describe('useDisplayUrl', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('passes a data URL within the limit, and gives a longer one as an object URL of its bytes',
     async () => {
    const made: Blob[] = [];
    const revoked: string[] = [];
    vi.stubGlobal('URL', Object.assign(URL, {
      createObjectURL: (blob: Blob) => (made.push(blob), `blob:${made.length}`),
      revokeObjectURL: (url: string) => revoked.push(url),
    }));
    const short = 'data:image/png;base64,AAEC';
    expect(renderHook(() => useDisplayUrl(short, 64)).result.current).toBe(short);

    const long = `data:image/png;base64,${btoa('\x00\x01\xff'.repeat(40))}`;
    const { result, rerender, unmount } = renderHook(({ url }) => useDisplayUrl(url, 64),
                                                      { initialProps: { url: long } });
    expect(result.current).toBe('blob:1');
    expect(made[0].type).toBe('image/png');
    const bytes = await new Promise<ArrayBuffer>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.readAsArrayBuffer(made[0]);
    });
    expect([...new Uint8Array(bytes).slice(0, 4)]).toEqual([0, 1, 255, 0]);
    expect(bytes.byteLength).toBe(120);
    rerender({ url: short });
    expect(result.current).toBe(short);
    expect(revoked).toEqual(['blob:1']);
    unmount();
  });
});
