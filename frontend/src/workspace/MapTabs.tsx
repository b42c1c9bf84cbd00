import type { ReplyOutput } from '../commands';

interface Props {
  outputs: ReplyOutput[] | undefined;
  mapTab: string;
  view3d: boolean;
  onMap(path: string, key: string): void;
  onView3d(on: boolean): void;
}

const MAP_WORDS = ['albedo', 'normal', 'height', 'roughness', 'ao', 'metallic', 'orm'];

// The tab key of a material-map label: the map word it holds as "_" + word + ".", any case,
// else the whole label.
export function mapKey(label: string): string {
  const lower = label.toLowerCase();
  return MAP_WORDS.find((word) => lower.includes(`_${word}.`)) ?? label;
}

// An output as a reply without `key` may hold it; the label rule reads its `map` and `type` too.
type AnyOutput = Partial<ReplyOutput> & { map?: unknown; type?: unknown };

// The tab key of one material-map output: its `key`; for an output without one, the key its label
// holds, the label being its map, else its name, else its type, else its position.
function outputKey(output: AnyOutput, index: number): string {
  if (typeof output.key === 'string' && output.key !== '') return output.key;
  for (const text of [output.map, output.name, output.type]) {
    if (typeof text === 'string' && text !== '') return mapKey(text);
  }
  return mapKey(String(index));
}

// One row under the toolbar: the material-map tabs, then the 2D / 3D tabs at the right.
export function MapTabs({ outputs, mapTab, view3d, onMap, onView3d }: Props) {
  return (
    <div className="canvas-tabs">
      {Array.isArray(outputs) && (
        <div className="map-tabs" role="group" aria-label="Material maps">
          {outputs.map((output: AnyOutput, index) => {
            const key = outputKey(output, index);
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
