// The page's side of updating: one automatic check per page life, manual checks, and the install
// with its download progress. The state lives in one record, `UpdateFlow`.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  invoke,
  listen,
  type UnlistenFn,
  type UpdateProgress,
  type UpdateStatus,
} from '../commands';
import { errorText } from '../errorText';

type UpdatePhase = 'idle' | 'checking' | 'available' | 'current' | 'error' | 'installing';

export interface UpdateFlow {
  phase: UpdatePhase;
  status: UpdateStatus | null;
  currentVersion: string;
  progress: UpdateProgress | null;
  error: string | null;
  dismissed: boolean;
}

export interface UpdateActions {
  check(manual: boolean): Promise<void>;
  install(): Promise<void>;
  dismiss(): void;
}

const INITIAL_UPDATE_FLOW: UpdateFlow = {
  phase: 'idle',
  status: null,
  currentVersion: '',
  progress: null,
  error: null,
  dismissed: false,
};

// The download's share in percent, 0..100; null without a usable total.
export function progressPercent(progress: UpdateProgress | null): number | null {
  if (!progress || !progress.total) return null;
  const percent = Math.round((progress.downloaded / progress.total) * 100);
  return Math.min(100, Math.max(0, percent));
}

// The dialog shows a found release, the download, and a failed install of a known release.
export function updateDialogShown(flow: UpdateFlow): boolean {
  if (flow.dismissed) return false;
  return (
    flow.phase === 'available' ||
    flow.phase === 'installing' ||
    (flow.phase === 'error' && flow.status?.available === true)
  );
}

// The automatic check runs once per page life, however often the root is mounted.
let automaticCheckStarted = false;

export function useUpdateFlow(): UpdateActions & { flow: UpdateFlow } {
  const [flow, setFlow] = useState<UpdateFlow>(INITIAL_UPDATE_FLOW);
  // False once the page has gone: answers arriving after that are dropped.
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const update = useCallback((change: (flow: UpdateFlow) => UpdateFlow) => {
    if (alive.current) setFlow(change);
  }, []);

  const check = useCallback(
    async (manual: boolean) => {
      update((f) => ({ ...f, phase: 'checking', error: null, dismissed: manual ? false : f.dismissed }));
      let status: UpdateStatus;
      try {
        status = await invoke('check_for_update');
      } catch (error) {
        update((f) =>
          manual ? { ...f, phase: 'error', error: errorText(error) } : { ...f, phase: 'idle' },
        );
        return;
      }
      update((f) => {
        const next: UpdateFlow = {
          ...f,
          status,
          currentVersion: status.currentVersion ? status.currentVersion : f.currentVersion,
        };
        if (status.available) return { ...next, phase: 'available', dismissed: false };
        if (status.error) return { ...next, phase: 'error', error: status.error };
        return { ...next, phase: 'current' };
      });
    },
    [update],
  );

  const install = useCallback(async () => {
    update((f) => ({ ...f, phase: 'installing', error: null, progress: null }));
    const subscriptions: UnlistenFn[] = [];
    try {
      subscriptions.push(
        await listen('update-progress', (progress) => {
          update((f) => ({ ...f, progress }));
        }),
      );
      subscriptions.push(
        await listen('update-download-finished', () => {
          update((f) => (f.progress ? f : { ...f, progress: { downloaded: 1, total: 1 } }));
        }),
      );
      await invoke('install_update');
    } catch (error) {
      update((f) => ({ ...f, phase: 'error', error: errorText(error) }));
    } finally {
      for (const unlisten of subscriptions) unlisten().catch(() => {});
    }
  }, [update]);

  const dismiss = useCallback(() => update((f) => ({ ...f, dismissed: true })), [update]);

  useEffect(() => {
    if (automaticCheckStarted) return;
    automaticCheckStarted = true;
    void check(false);
  }, [check]);

  return { flow, check, install, dismiss };
}
