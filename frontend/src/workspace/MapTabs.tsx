import { mapKey } from '../app/useStudio';
import type { ReplyOutput } from '../app/types';

interface Props {
  outputs: ReplyOutput[] | undefined;
  mapTab: string;
  view3d: boolean;
  onMap(path: string, key: string): void;
  onView3d(on: boolean): void;
}

// The label of one material-map output: its map, else its name, else its type, else its position.
function outputLabel(output: ReplyOutput, index: number): string {
  for (const text of [output.map, output.name, output.type]) {
    if (typeof text === 'string' && text !== '') return text;
  }
  return String(index);
}

// One row under the toolbar: the material-map tabs, then the 2D / 3D tabs at the right.
export function MapTabs({ outputs, mapTab, view3d, onMap, onView3d }: Props) {
  return (
    <div className="canvas-tabs">
      {Array.isArray(outputs) && (
        <div className="map-tabs" role="group" aria-label="Material maps">
          {outputs.map((output, index) => {
            const key = mapKey(outputLabel(output, index));
            const path = typeof output.output === 'string' ? output.output : output.path;
            return (
              <button
                key={`${index}:${key}`}
                type="button"
                className={key === mapTab ? 'active' : undefined}
                aria-pressed={key === mapTab}
                onClick={() => typeof path === 'string' && onMap(path, key)}
              >
                {key.toUpperCase()}
              </button>
            );
          })}
        </div>
      )}
      <div className="view-tabs" role="group" aria-label="View">
        <button type="button" className={view3d ? undefined : 'active'} aria-pressed={!view3d}
                onClick={() => onView3d(false)}>
          2D
        </button>
        <button type="button" className={view3d ? 'active' : undefined} aria-pressed={view3d}
                onClick={() => onView3d(true)}>
          3D
        </button>
      </div>
    </div>
  );
}
