import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { StrictMode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

// The bridge, mocked at its one module: commands answer from `answers`, events come from `emit`.
type Answer = { ok: true; value: unknown } | { ok: false; error: unknown } | 'pending';
const answers: Record<string, Answer[]> = {};
const sent: string[] = [];
const subscriptions = new Map<string, (message: { payload: unknown }) => void>();
const unlistened: string[] = [];
let settleInstall: ((failure: string) => void) | null = null;

vi.mock('../bridge', () => ({
  invoke: vi.fn(async (cmd: string) => {
    sent.push(cmd);
    const answer = answers[cmd]?.shift();
    if (answer === 'pending') {
      return new Promise((_resolve, reject) => {
        settleInstall = reject;
      });
    }
    if (!answer) throw `Command ${cmd} not found`;
    if (answer.ok) return answer.value;
    throw answer.error;
  }),
  listen: vi.fn(async (event: string, callback: (message: { payload: unknown }) => void) => {
    subscriptions.set(event, callback);
    return async () => {
      subscriptions.delete(event);
      unlistened.push(event);
    };
  }),
}));

const emit = (event: string, payload: unknown) =>
  act(() => subscriptions.get(event)?.({ payload }));

const status = (fields: Partial<Record<string, unknown>> = {}) => ({
  available: false,
  currentVersion: '0.4.0',
  version: null,
  notes: null,
  pubDate: null,
  error: null,
  ...fields,
});
const RELEASE = status({ available: true, version: '0.5.0', notes: 'Faster previews.' });

// Each test gets a fresh module, so its page life starts again.
async function loadModules() {
  vi.resetModules();
  const flow = await import('./useUpdateFlow');
  const { UpdateDialog } = await import('./UpdateDialog');
  const { UpdatesPage } = await import('./UpdatesPage');
  function Studio() {
    const updates = flow.useUpdateFlow();
    return (
      <>
        <UpdateDialog flow={updates.flow} actions={updates} />
        <section aria-label="Updates page">
          <UpdatesPage flow={updates.flow} actions={updates} />
        </section>
      </>
    );
  }
  return { ...flow, Studio };
}

async function startStudio(...checkAnswers: Answer[]) {
  answers.check_for_update = checkAnswers;
  const modules = await loadModules();
  render(
    <StrictMode>
      <modules.Studio />
    </StrictMode>,
  );
  return modules;
}

const page = () => screen.getByRole('region', { name: 'Updates page' });

beforeEach(() => {
  for (const key of Object.keys(answers)) delete answers[key];
  sent.length = 0;
  unlistened.length = 0;
  subscriptions.clear();
  settleInstall = null;
});

describe('progressPercent', () => {
  it.each([
    ['no progress', null, null],
    ['no total', { downloaded: 5, total: null }, null],
    ['a zero total', { downloaded: 0, total: 0 }, null],
    ['half', { downloaded: 512, total: 1024 }, 50],
    ['rounded', { downloaded: 1, total: 3 }, 33],
    ['above the total', { downloaded: 2048, total: 1024 }, 100],
  ])('%s', async (_name, progress, expected) => {
    const { progressPercent } = await loadModules();
    expect(progressPercent(progress)).toBe(expected);
  });
});

describe('the update check', () => {
  it('runs once per page life, even when the root mounts twice', async () => {
    await startStudio({ ok: true, value: status() }, { ok: true, value: status() });
    await screen.findByText("You're up to date.");
    expect(sent).toEqual(['check_for_update']);
    expect(page().textContent).toContain('Current version: 0.4.0');
  });

  it('shows a found release in the dialog, and again after Later and a manual check', async () => {
    await startStudio({ ok: true, value: RELEASE }, { ok: true, value: RELEASE });
    const dialog = await screen.findByRole('dialog', { name: 'Update available' });
    expect(dialog.textContent).toContain('Morvane 0.5.0 is available. You are using 0.4.0.');
    expect(dialog.querySelector('.update-notes')?.textContent).toBe('Faster previews.');
    expect(page().textContent).toContain('Version 0.5.0 is available.');

    // A click beside the dialog does nothing.
    fireEvent.click(document.querySelector('.update-backdrop')!);
    expect(screen.getByRole('dialog')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await screen.findByRole('dialog', { name: 'Update available' });
    expect(sent).toEqual(['check_for_update', 'check_for_update']);
  });

  it('keeps a failed automatic check silent and shows a failed manual one', async () => {
    await startStudio({ ok: false, error: 'bridge down' }, { ok: false, error: 'still down' });
    await waitFor(() => expect(sent).toEqual(['check_for_update']));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toHaveProperty(
      'disabled',
      false,
    );
    expect(page().textContent).toContain('Current version: unknown');
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect((await screen.findByRole('alert')).textContent).toBe('still down');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows an updater failure on the page but opens no dialog', async () => {
    await startStudio({ ok: true, value: status({ error: 'Could not fetch the update manifest' }) });
    expect((await screen.findByRole('alert')).textContent).toBe('Could not fetch the update manifest');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the install', () => {
  async function startInstall() {
    await startStudio({ ok: true, value: RELEASE });
    answers.install_update = ['pending'];
    const dialog = await screen.findByRole('dialog', { name: 'Update available' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Update now' }));
    await waitFor(() => expect(sent).toContain('install_update'));
  }
  const bar = () => screen.getByRole('progressbar');
  const fillWidth = () => (bar().querySelector('.progress-fill') as HTMLElement).style.width;

  it('shows the progress as each payload arrives', async () => {
    await startInstall();
    const dialog = screen.getByRole('dialog');
    expect(screen.getByRole('button', { name: 'Close' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Later' })).toHaveProperty('disabled', true);

    emit('update-progress', { downloaded: 100, total: null });
    expect(dialog.textContent).toContain('Downloading update…The installer');
    expect(fillWidth()).toBe('8%');
    expect(bar().getAttribute('aria-valuenow')).toBe('0');

    emit('update-progress', { downloaded: 512, total: 1024 });
    expect(dialog.textContent).toContain('Downloading update… 50%');
    expect(fillWidth()).toBe('50%');
    expect(bar().getAttribute('aria-valuenow')).toBe('50');

    emit('update-progress', { downloaded: 4096, total: 1024 });
    expect(dialog.textContent).toContain('Downloading update… 100%');
    // Arriving after progress, the finished event changes nothing.
    emit('update-download-finished', null);
    expect(fillWidth()).toBe('100%');
  });

  it('shows 100 % when the download finishes without any progress', async () => {
    await startInstall();
    emit('update-download-finished', null);
    expect(screen.getByRole('dialog').textContent).toContain('Downloading update… 100%');
    expect(fillWidth()).toBe('100%');
  });

  it('keeps the dialog open with Try again after a failed install, and drops both subscriptions', async () => {
    await startInstall();
    emit('update-progress', { downloaded: 4, total: 10 });
    await act(async () => settleInstall!('The release signature does not match the downloaded installer'));
    const dialog = screen.getByRole('dialog', { name: 'Update available' });
    expect(screen.getAllByRole('alert')[0].textContent).toBe(
      'The release signature does not match the downloaded installer',
    );
    expect(dialog.textContent).toContain('Morvane will close while the installer runs.');
    expect(unlistened.sort()).toEqual(['update-download-finished', 'update-progress']);

    answers.install_update = ['pending'];
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(sent.filter((c) => c === 'install_update')).toHaveLength(2));
    expect(screen.getByRole('dialog').textContent).toContain('Downloading update…');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
