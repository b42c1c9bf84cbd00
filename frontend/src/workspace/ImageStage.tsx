import { Suspense, lazy, useRef, type PointerEvent, type WheelEvent } from 'react';
import type { CompareMode, LoadedFile, QuadPoint } from '../app/types';
import { useDecodedUrl } from './useDecodedUrl';
import { clickToPixel, fitFrame, zoomStep, type Size } from './view';

const Preview3D = lazy(() => import('../preview3d/Preview3D'));

export interface ViewState {
  zoom: number;
  pan: { x: number; y: number };
}

interface Props {
  file: LoadedFile;
  pinned: LoadedFile | null;
  compareMode: CompareMode;
  linear: boolean;
  selectingCorners: boolean;
  quadPoints: QuadPoint[];
  tileGrid: number; // above 1: the tile preview's grid
  show3d: boolean;
  meshPath?: string;
  normalTexture?: string;
  stage: Size;
  image: Size;
  view: ViewState;
  onView(view: ViewState): void;
  onImageSize(size: Size): void;
  onCorner(point: QuadPoint): void;
  onStageElement(element: HTMLDivElement | null): void; // the stage's element, for its size
}

export function ImageStage({ onStageElement, ...props }: Props) {
  const { file, view, image, show3d } = props;
  const drag = useRef<{ id: number; x: number; y: number; pan: ViewState['pan'] } | null>(null);
  // The frame shows the source while corners are picked and in the Original mode; the tile
  // overlay repeats what the frame shows, and the corner markers belong to the source.
  const showOriginal = props.compareMode === 'Original' || props.selectingCorners;
  const shown = useDecodedUrl(showOriginal ? file.original : file.preview);
  const left = props.pinned?.preview ?? file.original;

  if (show3d) {
    return (
      <div className="image-stage three-d" ref={onStageElement}>
        <Suspense fallback={<p className="stage-note">Loading 3D preview…</p>}>
          <Preview3D meshPath={props.meshPath} albedo={file.original}
                     normal={props.normalTexture} />
        </Suspense>
      </div>
    );
  }

  const frame = fitFrame(props.stage, image);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || props.selectingCorners) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { id: event.pointerId, x: event.clientX, y: event.clientY, pan: view.pan };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    if (!start || start.id !== event.pointerId) return;
    props.onView({
      zoom: view.zoom,
      pan: { x: start.pan.x + event.clientX - start.x, y: start.pan.y + event.clientY - start.y },
    });
  };
  const endDrag = () => {
    drag.current = null;
  };
  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    props.onView({ zoom: zoomStep(view.zoom, event.deltaY), pan: view.pan });
  };

  return (
    <div
      className="image-stage"
      ref={onStageElement}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onWheel={onWheel}
    >
      <div
        className={`image-frame ${props.linear ? 'linear' : 'nearest'}`}
        style={{
          // The stage centres the frame; the pan and zoom only move and scale it from there.
          width: frame.width,
          height: frame.height,
          transform: `translate(${view.pan.x}px, ${view.pan.y}px) scale(${view.zoom})`,
        }}
      >
        {file.preview && (
          <img
            src={shown}
            alt={props.compareMode === 'Original' ? 'Original image' : 'Processed image preview'}
            draggable={false}
            onLoad={(event) =>
              props.onImageSize({
                width: event.currentTarget.naturalWidth,
                height: event.currentTarget.naturalHeight,
              })
            }
            onClick={(event) => {
              if (!props.selectingCorners || props.quadPoints.length >= 4) return;
              const rect = event.currentTarget.getBoundingClientRect();
              props.onCorner(clickToPixel(event.clientX, event.clientY, rect, image));
            }}
          />
        )}
        {props.tileGrid > 1 && file.preview && (
          <div
            className="tile-overlay"
            aria-label="Tiled texture preview"
            style={{
              backgroundImage: `url("${shown}")`,
              backgroundSize: `${100 / props.tileGrid}% ${100 / props.tileGrid}%`,
            }}
          />
        )}
        {props.compareMode === 'Split' && (
          <img
            className="split-image"
            src={left}
            alt="Original comparison"
            draggable={false}
          />
        )}
        {showOriginal &&
          props.quadPoints.map(([x, y], index) => (
            <span
              key={index}
              className="quad-point"
              style={{
                left: `${(x / (image.width || 1)) * 100}%`,
                top: `${(y / (image.height || 1)) * 100}%`,
              }}
            >
              {index + 1}
            </span>
          ))}
      </div>
    </div>
  );
}
