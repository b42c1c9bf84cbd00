// The bytes of a data URL, read in the page. The page's policy lets no fetch reach a data URL, so
// the glTF loader is given these bytes instead of fetching a buffer that a mesh carries inline.
import { FileLoader } from 'three';
import { decodeBase64 } from '../base64';

const BASE64_TEXT = /^[A-Za-z0-9+/]*$/;
const ASCII_WHITESPACE = /[\t\n\f\r ]/g;
const HAS_WHITESPACE = /[\t\n\f\r ]/;
const PERCENT = /%([0-9A-Fa-f]{2})/;

// The body's bytes with every "%" and two hex digits turned into that byte; other characters
// count by their UTF-8 bytes, as in the URL itself.
function percentDecoded(body: string): Uint8Array<ArrayBuffer> {
  const text = new TextEncoder().encode(body);
  if (!PERCENT.test(body)) return text;
  const out = new Uint8Array(text.length);
  let size = 0;
  const hex = (byte: number) => Number.parseInt(String.fromCharCode(byte), 16);
  for (let i = 0; i < text.length; i += 1) {
    const high = i + 2 < text.length ? hex(text[i + 1]) : Number.NaN;
    const low = i + 2 < text.length ? hex(text[i + 2]) : Number.NaN;
    if (text[i] === 0x25 && !Number.isNaN(high) && !Number.isNaN(low)) {
      out[size] = high * 16 + low;
      i += 2;
    } else {
      out[size] = text[i];
    }
    size += 1;
  }
  return out.slice(0, size);
}

// Forgiving base64: blanks are skipped and the padding may be left out.
function base64Bytes(text: string): Uint8Array<ArrayBuffer> | null {
  let digits = HAS_WHITESPACE.test(text) ? text.replace(ASCII_WHITESPACE, '') : text;
  if (digits.length % 4 === 0 && digits.endsWith('=')) {
    digits = digits.slice(0, digits.endsWith('==') ? -2 : -1);
  }
  if (digits.length % 4 === 1 || !BASE64_TEXT.test(digits)) return null;
  try {
    return decodeBase64(digits.padEnd(Math.ceil(digits.length / 4) * 4, '='));
  } catch {
    return null;
  }
}

// The bytes a data URL stands for ("data:" [type] [";base64"] "," body), or null when it is not
// one or its base64 body is malformed.
export function dataUriBytes(uri: string): Uint8Array<ArrayBuffer> | null {
  if (!/^data:/i.test(uri)) return null;
  const comma = uri.indexOf(',');
  if (comma < 0) return null;
  const base64 = /;[\t\n\f\r ]*base64[\t\n\f\r ]*$/i.test(uri.slice(5, comma));
  const body = uri.slice(comma + 1);
  if (!base64) return percentDecoded(body);
  if (!PERCENT.test(body)) return base64Bytes(body);
  return base64Bytes(new TextDecoder('latin1').decode(percentDecoded(body)));
}

// The glTF loader's buffer loader: data URLs are decoded in memory and every other address is
// refused, so a mesh never makes the page fetch anything.
export class DataUriBufferLoader extends FileLoader<ArrayBuffer> {
  override load(
    url: string,
    onLoad?: (data: ArrayBuffer) => void,
    _onProgress?: (event: ProgressEvent) => void,
    onError?: (error: unknown) => void,
  ): void {
    const bytes = dataUriBytes(url);
    if (bytes === null) onError?.(new Error(`Refused to load "${url.slice(0, 64)}".`));
    else onLoad?.(bytes.buffer);
  }
}
