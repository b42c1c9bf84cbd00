// Object URLs for tests (the test page has none): each blob made is kept, each URL is "blob:N"
// in the order made, and revoked URLs are listed.
export interface ObjectUrls {
  made: Blob[];
  revoked: string[];
  restore(): void;
}

export function objectUrls(): ObjectUrls {
  const urls: ObjectUrls = {
    made: [],
    revoked: [],
    restore: () => {
      delete (URL as { createObjectURL?: unknown }).createObjectURL;
      delete (URL as { revokeObjectURL?: unknown }).revokeObjectURL;
    },
  };
  Object.assign(URL, {
    createObjectURL: (blob: Blob) => `blob:${urls.made.push(blob)}`,
    revokeObjectURL: (url: string) => urls.revoked.push(url),
  });
  return urls;
}
