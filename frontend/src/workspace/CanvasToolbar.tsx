import type { CompareMode, LoadedFile } from '../app/types';
import type { Size } from './view';

interface Props {
  file: LoadedFile;
  image: Size;
  compareMode: CompareMode;
  linear: boolean;
  running: boolean;
  multiple: boolean; // the compressor takes several files
  onUndoAll(): void;
  onOpenFiles(): void;
  onCompareMode(mode: CompareMode): void;
  onLinear(linear: boolean): void;
}

const COMPARE: [CompareMode, string][] = [
  ['Original', 'ORIGINAL'],
  ['Result', 'CURRENT'],
  ['Split', 'SPLIT'],
];

export function CanvasToolbar(props: Props) {
  const { file, image, compareMode, linear, running } = props;
  const hasResult = Boolean(file.output);
  const bytes = file.result?.bytes;
  return (
    <header className="canvas-toolbar">
      <span className="file-name" title={file.input}>
        {file.name}
      </span>
      <div className="toolbar-group">
        <button type="button" disabled={running || !hasResult} onClick={props.onUndoAll}>
          UNDO ALL
        </button>
        <button type="button" disabled={running} onClick={props.onOpenFiles}>
          {props.multiple ? 'SELECT FILES' : 'SELECT FILE'}
        </button>
      </div>
      <div className="toolbar-group" role="group" aria-label="Compare">
        {COMPARE.map(([mode, label]) => (
          <button
            key={mode}
            type="button"
            className={compareMode === mode ? 'active' : undefined}
            aria-pressed={compareMode === mode}
            disabled={mode !== 'Original' && !hasResult}
            onClick={() => props.onCompareMode(mode)}
          >
            {label}
          </button>
        ))}
      </div>
      <div className="toolbar-group" role="group" aria-label="Display filtering">
        <button
          type="button"
          title="Nearest filtering"
          className={linear ? undefined : 'active'}
          aria-pressed={!linear}
          onClick={() => props.onLinear(false)}
        >
          N
        </button>
        <button
          type="button"
          title="Linear filtering"
          className={linear ? 'active' : undefined}
          aria-pressed={linear}
          onClick={() => props.onLinear(true)}
        >
          L
        </button>
      </div>
      <span className="size-text">
        {image.width} × {image.height}
        {typeof bytes === 'number' ? `  ·  ${bytes} B` : ''}
      </span>
    </header>
  );
}
