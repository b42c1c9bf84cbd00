import { invoke } from './bridge';

export interface BackendStatus {
  available: boolean;
  mode: string;
  path?: string | null;
  message: string;
}

export const INITIAL_STATUS: BackendStatus = {
  available: false,
  mode: 'unknown',
  message: 'Checking local backend…',
};

// Asks the back end once; a failed call makes the back end unavailable with the failure's text.
export async function fetchBackendStatus(
  call: typeof invoke = invoke,
): Promise<BackendStatus> {
  try {
    return await call<BackendStatus>('backend_status');
  } catch (error) {
    return { available: false, mode: 'unavailable', message: errorText(error) };
  }
}

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
