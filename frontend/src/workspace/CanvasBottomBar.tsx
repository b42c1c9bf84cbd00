import { Icon } from '../shell/Icon';
import type { LoadedFile } from '../app/types';

interface Props {
  files: LoadedFile[];
  activeIndex: number;
  onActive(index: number): void;
  onFit(): void;
  onHistory(): void;
}

export function CanvasBottomBar({ files, activeIndex, onActive, onFit, onHistory }: Props) {
  return (
    <footer className="canvas-bottom">
      {files.length > 1 && (
        <select
          aria-label="Active image"
          value={activeIndex}
          onChange={(event) => onActive(Number(event.target.value))}
        >
          {files.map((file, index) => (
            <option key={`${index}:${file.input}`} value={index}>
              {file.name}
            </option>
          ))}
        </select>
      )}
      <button type="button" title="Fit image to workspace" onClick={onFit}>
        FIT
      </button>
      <button type="button" aria-label="History" onClick={onHistory}>
        <Icon name="history" size={16} />
        History
      </button>
    </footer>
  );
}
