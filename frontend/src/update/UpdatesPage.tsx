import type { UpdateActions, UpdateFlow } from './useUpdateFlow';
import './update.css';

interface UpdatesPageProps {
  flow: UpdateFlow;
  actions: UpdateActions;
}

// The Updates page of the settings, below its heading: the running version, a found release or
// the outcome of the last check, and the manual check.
export function UpdatesPage({ flow, actions }: UpdatesPageProps) {
  const status = flow.status;
  const checking = flow.phase === 'checking';
  const installing = flow.phase === 'installing';
  let outcome = null;
  if (status?.available) {
    outcome = (
      <>
        <p>
          Version <strong>{status.version}</strong> is available.
        </p>
        {status.notes ? <pre className="update-notes">{status.notes}</pre> : null}
        <button
          type="button"
          className="primary"
          disabled={installing}
          onClick={() => void actions.install()}
        >
          Update now
        </button>
      </>
    );
  } else if (checking) {
    outcome = <p>Checking for updates…</p>;
  } else if (flow.phase === 'error') {
    outcome = (
      <p className="update-error" role="alert">
        {flow.error}
      </p>
    );
  } else if (flow.phase === 'current') {
    outcome = <p>You're up to date.</p>;
  }

  return (
    <div className="updates-page">
      <p>
        Current version: <strong>{flow.currentVersion || status?.currentVersion || 'unknown'}</strong>
      </p>
      {outcome}
      <button
        type="button"
        disabled={checking || installing}
        onClick={() => void actions.check(true)}
      >
        Check for updates
      </button>
      <p className="updates-note">
        Updates are delivered through Cloudflare Pages and verified before installation.
      </p>
    </div>
  );
}
