import { useEffect, useState } from 'react';
import { BackendStatus, INITIAL_STATUS, fetchBackendStatus } from '../backend';

export function useBackendStatus(): BackendStatus {
  const [status, setStatus] = useState<BackendStatus>(INITIAL_STATUS);
  useEffect(() => {
    let live = true;
    fetchBackendStatus().then((next) => {
      if (live) setStatus(next);
    });
    return () => {
      live = false;
    };
  }, []);
  return status;
}
