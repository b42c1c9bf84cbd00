import { useEffect, useState } from 'react';
import { onFileDrop } from './bridge';
import { errorText } from './backend';
import { useBackendStatus } from './app/useBackendStatus';

export default function App() {
  const backend = useBackendStatus();
  const [dropped, setDropped] = useState<string[]>([]);
  const [status, setStatus] = useState('');

  useEffect(() => {
    let unlisten: (() => Promise<void>) | undefined;
    let live = true;
    onFileDrop((paths) => setDropped(paths)).then(
      (fn) => {
        if (live) unlisten = fn;
        else void fn();
      },
      (error) => setStatus(errorText(error)),
    );
    return () => {
      live = false;
      void unlisten?.();
    };
  }, []);

  return (
    <main className="app dashboard">
      <h1>Morvane</h1>
      <p
        className={backend.available ? 'backend ready' : 'backend unavailable'}
        data-mode={backend.mode}
        id="backend-status"
      >
        {backend.message}
      </p>
      {dropped.length > 0 && (
        <ul className="dropped">
          {dropped.map((path) => (
            <li key={path}>{path}</li>
          ))}
        </ul>
      )}
      <p role="status">{status}</p>
    </main>
  );
}
