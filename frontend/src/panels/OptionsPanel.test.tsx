import { describe, expect, it, vi } from 'vitest';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { initialState } from '../app/state';
import { DEFAULT_PREFERENCES } from '../app/storage';
import type { LoadedFile, StudioActions, StudioState } from '../app/types';
import type { BackendStatus } from '../commands';
import OptionsPanel from './OptionsPanel';

const READY: BackendStatus = { available: true, mode: 'bundled', message: 'Local backend ready.' };
const DOWN: BackendStatus = { available: false, mode: 'unavailable', message: 'No engine found.' };

function fakeActions(): StudioActions {
  const handler: ProxyHandler<object> = {
    get: (target: Record<string, unknown>, name: string) => (target[name] ??= vi.fn()),
  };
  return new Proxy({}, handler) as StudioActions;
}

function renderPanel(patch: Partial<StudioState>, backend = READY, canProcess = true) {
  const state = { ...initialState(DEFAULT_PREFERENCES, []), dashboard: false, ...patch };
  const actions = fakeActions();
  render(
    <OptionsPanel
      state={state}
      actions={actions}
      backend={backend}
      options={{}}
      canProcess={canProcess}
    />,
  );
  return { actions, panel: screen.getByRole('complementary', { name: 'Tool options' }) };
}

const processed: LoadedFile = {
  input: '/pictures/brick.png',
  name: 'brick.png',
  output: '/results/brick-normal.png',
  result: { ok: true, output: '/results/brick-normal.png', bytes: 120 },
};

describe('OptionsPanel', () => {
  it.each([
    ['pot', true],
    ['quantize', true],
    ['seamless', false],
    ['texture-rip', false],
  ] as const)('%s shows the local-processing note: %s', (tool, shown) => {
    renderPanel({ tool });
    expect(screen.queryByText('Ready — all processing is local.') !== null).toBe(shown);
  });

  it('shows the status, and the back end message only with a file loaded', () => {
    renderPanel({ status: 'Original restored.' }, DOWN);
    expect(screen.getByRole('status').textContent).toBe('Original restored.');
    expect(screen.queryByText('No engine found.')).toBeNull();
    expect(screen.queryByText('File details')).toBeNull();
  });

  it('shows the file details and the back end message for a loaded file', () => {
    const { panel } = renderPanel({ records: [processed] }, DOWN);
    expect(screen.getByText('No engine found.')).toBeTruthy();
    const details = panel.querySelector('details.file-details') as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(within(details).getByText('/pictures/brick.png')).toBeTruthy();
    expect(within(details).getByText('/results/brick-normal.png')).toBeTruthy();
    expect(details.querySelector('pre')?.textContent).toBe(
      JSON.stringify(processed.result, null, 2),
    );
  });

  it('wires the panel buttons to the actions', async () => {
    const { actions } = renderPanel({ tool: 'normal-map', records: [processed] });
    await userEvent.click(screen.getByRole('button', { name: 'SAVE RESULT TO HISTORY' }));
    expect(actions.addHistoryEntry).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByText('Material maps'));
    await userEvent.click(screen.getByRole('button', { name: 'GENERATE MATERIAL MAPS' }));
    expect(actions.runTool).toHaveBeenCalledWith({ preview: false, materialMaps: true });
    await userEvent.selectOptions(screen.getByLabelText('EDGE MODE'), 'wrap');
    expect(actions.updateOption).toHaveBeenCalledWith('edge_mode', 'wrap');
  });

  it.each([
    ['remove-background', 'APPLY', 'runTool', { preview: false }],
    ['texture-rip', 'SELECT FOUR CORNERS', 'startCornerSelection', undefined],
  ] as const)('%s: %s', async (tool, name, action, argument) => {
    const { actions } = renderPanel({ tool, records: [processed] });
    await userEvent.click(screen.getByRole('button', { name }));
    if (argument) expect(actions[action]).toHaveBeenCalledWith(argument);
    else expect(actions[action]).toHaveBeenCalledTimes(1);
  });

  it('disables processing buttons when processing is not possible', () => {
    renderPanel({ tool: 'mesh-optimize', records: [processed] }, READY, false);
    expect(screen.getByRole('button', { name: 'APPLY' })).toHaveProperty('disabled', true);
  });
});
