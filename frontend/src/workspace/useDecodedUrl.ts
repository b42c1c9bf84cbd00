import { useEffect, useState } from 'react';

const canDecode = () =>
  typeof HTMLImageElement !== 'undefined' && 'decode' in HTMLImageElement.prototype;

// The URL the stage's image element is given for `url`. A new image is decoded first, off the
// main thread (`decode()`), while the element keeps the image it shows; the swap then only
// paints. The first image, and any image where decoding is not offered, shows at once; an image
// that fails to decode is swapped in all the same, so that its failure shows.
export function useDecodedUrl(url: string | undefined): string | undefined {
  const [decoded, setDecoded] = useState(url);
  // With no image, nothing stays shown: the next one shows at once.
  if (url === undefined && decoded !== undefined) setDecoded(undefined);
  useEffect(() => {
    if (url === undefined || !canDecode()) return;
    let live = true;
    const image = new Image();
    image.src = url;
    const show = () => {
      if (live) setDecoded(url);
    };
    image.decode().then(show, show);
    return () => {
      live = false;
    };
  }, [url]);
  if (url === undefined || decoded === undefined || !canDecode()) return url;
  return decoded;
}
