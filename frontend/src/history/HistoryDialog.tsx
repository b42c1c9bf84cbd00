import { DialogHeader } from '../shell/DialogHeader';
import type { HistoryEntry } from '../app/storage';
import { findTool } from '../tools/catalogue';

interface HistoryDialogProps {
  history: HistoryEntry[];
  error?: string; // why the last restore or download failed
  onRestore(entry: HistoryEntry): void;
  onDownload(entry: HistoryEntry): void;
  onRemove(entry: HistoryEntry): void;
  onClose(): void;
}

// The saved results, newest first: restore one into the workspace, save a copy of it, or forget it.
export function HistoryDialog({
  history,
  error,
  onRestore,
  onDownload,
  onRemove,
  onClose,
}: HistoryDialogProps) {

  return (
    <div className="dialog history-dialog" role="dialog" aria-modal="true" aria-label="History">
      <DialogHeader title="History" onClose={onClose} focusClose />
      {error ? (
        <p className="history-error" role="alert">
          {error}
        </p>
      ) : null}
      {history.length === 0 ? (
        <p className="history-empty">No saved results yet.</p>
      ) : (
        <ul className="history-list">
          {history.map((entry, index) => (
            <li key={`${entry.at}:${entry.output}:${index}`} className="history-row">
              <button type="button" className="history-restore" onClick={() => onRestore(entry)}>
                <strong>{entry.name}</strong>
                <span className="history-meta">
                  {(findTool(entry.tool)?.name ?? entry.tool) +
                    ' · ' +
                    new Date(entry.at).toLocaleString()}
                </span>
              </button>
              <button
                type="button"
                aria-label={'Download ' + entry.name}
                onClick={() => onDownload(entry)}
              >
                ↓
              </button>
              <button
                type="button"
                aria-label={'Remove ' + entry.name}
                onClick={() => onRemove(entry)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
