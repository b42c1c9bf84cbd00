import { useEffect, useState } from 'react';
import { invoke, type BackendStatus } from '../commands';
import { errorText } from '../errorText';

const INITIAL_STATUS: BackendStatus = {
  available: false,
  mode: 'unknown',
  message: 'Checking local backend…',
};

// Asks the back end once; a failed call makes the back end unavailable with the failure's text.
export async function fetchBackendStatus(
  call: () => Promise<BackendStatus> = () => invoke('backend_status'),
): Promise<BackendStatus> {
  try {
    return await call();
  } catch (error) {
    return { available: false, mode: 'unavailable', message: errorText(error) };
  }
}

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
