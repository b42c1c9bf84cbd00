// The workspace's view arithmetic: fitting the image to the stage, wheel zoom and mapping a click
// on the shown image to image pixels.

export interface Size {
  width: number;
  height: number;
}

const MIN_ZOOM = 0.1;
const MAX_ZOOM = 8;

// The largest width at which the image fits the stage (an image side of 0 counts as 1).
export function fitFrame(stage: Size, image: Size): Size {
  const imageWidth = image.width || 1;
  const imageHeight = image.height || 1;
  const width = Math.max(0, Math.min(stage.width, (stage.height * imageWidth) / imageHeight));
  return { width, height: (width * imageHeight) / imageWidth };
}

// One wheel step: × 1.1 scrolling up (negative delta), × 0.9 otherwise, within the limits.
export function zoomStep(zoom: number, deltaY: number): number {
  const next = zoom * (deltaY < 0 ? 1.1 : 0.9);
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, next));
}

// A click at (x, y) on an image shown in `shown` (its client rectangle) as fractional image
// pixels.
export function clickToPixel(
  x: number,
  y: number,
  shown: { left: number; top: number; width: number; height: number },
  image: Size,
): [number, number] {
  return [
    ((x - shown.left) / (shown.width || 1)) * image.width,
    ((y - shown.top) / (shown.height || 1)) * image.height,
  ];
}
