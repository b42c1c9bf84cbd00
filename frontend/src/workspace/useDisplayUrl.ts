import { useEffect, useState } from 'react';

// The longest URL the web view loads: a longer data URL shows nothing, without an error.
const LONGEST_URL = 64 * 1024 * 1024;

// A data URL's bytes as an object URL of the same type.
function objectUrlOf(dataUrl: string): string {
  const comma = dataUrl.indexOf(',');
  const type = dataUrl.slice(5, comma).split(';')[0];
  const text = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return URL.createObjectURL(new Blob([bytes], { type }));
}

// The URL an image element is given for `url`: the data URL itself, or, past the web view's
// limit, an object URL of its bytes that lives as long as the element shows it.
export function useDisplayUrl(url: string | undefined, limit = LONGEST_URL): string | undefined {
  const small = url === undefined || url.length <= limit || !url.startsWith('data:');
  const [objectUrl, setObjectUrl] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (small || url === undefined) return;
    let made: string;
    try {
      made = objectUrlOf(url);
    } catch {
      return;
    }
    // The object URL is an outside resource: made here, it is revoked when the image moves on.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setObjectUrl(made);
    return () => {
      URL.revokeObjectURL(made);
      setObjectUrl(undefined);
    };
  }, [url, small]);
  return small ? url : objectUrl;
}
