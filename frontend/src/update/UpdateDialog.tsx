import { useId } from 'react';
import { ModalBackdrop } from '../shell/ModalBackdrop';
import {
  progressPercent,
  updateDialogShown,
  type UpdateActions,
  type UpdateFlow,
} from './useUpdateFlow';
import './update.css';

interface UpdateDialogProps {
  flow: UpdateFlow;
  actions: UpdateActions;
}

// Offers a found release and shows its download. It sits on its own backdrop above everything
// else; a click beside it does nothing. Renders nothing while it is not to be shown.
export function UpdateDialog({ flow, actions }: UpdateDialogProps) {
  const titleId = useId();
  if (!updateDialogShown(flow)) return null;
  const installing = flow.phase === 'installing';
  const status = flow.status;
  const percent = progressPercent(flow.progress);
  const running = status?.currentVersion || flow.currentVersion || 'an older build';

  return (
    <ModalBackdrop className="update-backdrop">
      <div className="dialog update-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <header className="dialog-header">
          <h2 id={titleId}>Update available</h2>
          <button
            type="button"
            className="dialog-close"
            aria-label="Close"
            disabled={installing}
            onClick={actions.dismiss}
          >
            ×
          </button>
        </header>
        <div className="update-body">
          <p>
            <strong>{'Morvane ' + (status?.version ?? 'a new version')}</strong>
            {' is available. You are using ' + running + '.'}
          </p>
          {status?.notes ? <pre className="update-notes">{status.notes}</pre> : null}
          {installing ? (
            <>
              <p>
                {percent === null ? 'Downloading update…' : `Downloading update… ${percent}%`}
              </p>
              <div
                className="progress-bar"
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={percent ?? 0}
              >
                <div className="progress-fill" style={{ width: `${percent ?? 8}%` }} />
              </div>
              <p>
                The installer will open when the download finishes. Morvane will close during the
                update; preferences and saved results are preserved.
              </p>
            </>
          ) : (
            <>
              <p>
                Morvane will close while the installer runs. Preferences and saved results are
                preserved.
              </p>
              {flow.error ? (
                <p className="update-error" role="alert">
                  {flow.error}
                </p>
              ) : null}
            </>
          )}
        </div>
        <footer className="dialog-footer">
          <button type="button" disabled={installing} onClick={actions.dismiss}>
            Later
          </button>
          <button
            type="button"
            className="primary"
            disabled={installing}
            onClick={() => void actions.install()}
          >
            {flow.phase === 'error' ? 'Try again' : 'Update now'}
          </button>
        </footer>
      </div>
    </ModalBackdrop>
  );
}
