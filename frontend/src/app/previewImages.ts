// The images the studio shows. Previews arrive from the back end as data URLs; a long one is made
// into an object URL of its bytes once, as it arrives, so the state, every render and the image
// elements carry a short URL: no element parses tens of megabytes of URL text, and the text
// itself is dropped at once. An object URL made here is revoked once the studio no longer holds
// it (`releaseImagesNotIn`), or by the action that made it when the action fails.
import { decodeBase64 } from '../base64';
import { invoke } from '../commands';

// A data URL up to this length is kept as it is: it costs less than a blob would.
export const LONG_DATA_URL = 256 * 1024;

const made = new Set<string>();

// The URL to show for a preview's data URL: the data URL itself when it is short (or not base64),
// else an object URL of its bytes with the data URL's media type.
export function imageUrlOf(dataUrl: string): string {
  if (dataUrl.length <= LONG_DATA_URL || !dataUrl.startsWith('data:')) return dataUrl;
  const comma = dataUrl.indexOf(',');
  const header = comma < 0 ? '' : dataUrl.slice(5, comma);
  if (!header.endsWith(';base64')) return dataUrl;
  const type = header.split(';')[0];
  const url = URL.createObjectURL(
    new Blob([decodeBase64(dataUrl.slice(comma + 1))], { type }),
  );
  made.add(url);
  return url;
}

// `image_preview` of a path, as the URL to show.
export async function previewImage(path: string): Promise<string> {
  return imageUrlOf(await invoke('image_preview', { path }));
}

// Images being decoded ahead of the stage, held until their decode ends.
const decoding = new Set<HTMLImageElement>();

// Starts decoding the image at `url` off the main thread, for an image about to be shown: the
// stage's own decode of the same URL then finds it under way, and the state and render that come
// first no longer delay it.
export function decodeSoon(url: string | undefined): void {
  if (!url || typeof Image === 'undefined' || !('decode' in HTMLImageElement.prototype)) return;
  const image = new Image();
  image.src = url;
  decoding.add(image);
  const done = () => decoding.delete(image);
  image.decode().then(done, done);
}

// Revokes an object URL made here; any other URL is left alone.
export function releaseImage(url: string | undefined | null): void {
  if (url && made.delete(url)) URL.revokeObjectURL(url);
}

// Revokes the URLs of `before` that `now` no longer holds.
export function releaseImagesNotIn(before: Iterable<string>, now: Set<string>): void {
  for (const url of before) if (!now.has(url)) releaseImage(url);
}
