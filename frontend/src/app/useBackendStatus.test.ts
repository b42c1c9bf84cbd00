import { describe, expect, it } from 'vitest';
import { fetchBackendStatus } from './useBackendStatus';

describe('backend status', () => {
  it('turns a failed call into an unavailable back end with the failure text', async () => {
    const failing = async () => {
      throw 'Command backend_status not found';
    };
    await expect(fetchBackendStatus(failing)).resolves.toEqual({
      available: false,
      mode: 'unavailable',
      message: 'Command backend_status not found',
    });
  });
});
