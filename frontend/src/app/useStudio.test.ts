import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackendStatus } from '../commands';
import { HISTORY_KEY, PREFERENCES_KEY } from './storage';
import { effectiveOptions, initialState } from './state';
import { DEFAULT_PREFERENCES } from './storage';
import type { StudioActions } from './types';
import { requestOptions } from '../tools/studioTools';
import { LONG_DATA_URL } from './previewImages';
import { objectUrls, type ObjectUrls } from './testObjectUrls';
import { STATUS, useStudio } from './useStudio';

// The bridge, mocked at its one module: commands answer from `handlers`.
const handlers: Record<string, (args: any) => unknown> = {};
const sent: { cmd: string; args: any }[] = [];
vi.mock('../bridge', () => ({
  invoke: vi.fn(async (cmd: string, args: any) => {
    sent.push({ cmd, args });
    const handler = handlers[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  }),
  onFileDrop: vi.fn(async () => async () => {}),
  openDialog: vi.fn(async () => null),
  saveDialog: vi.fn(async () => '/chosen/out.png'),
}));

const READY: BackendStatus = { available: true, mode: 'native', message: 'Ready' };
const preview = (path: string) => `data:image/png;base64,${btoa(path)}`;

beforeEach(() => {
  sent.length = 0;
  for (const key of Object.keys(handlers)) delete handlers[key];
  handlers.image_preview = ({ path }) => preview(path);
});

async function studio(backend: BackendStatus = READY) {
  const hook = renderHook(() => useStudio(backend));
  return hook;
}

describe('effectiveOptions', () => {
  it('takes catalogue defaults, then saved defaults, and edited values once edited', () => {
    const state = initialState({ ...DEFAULT_PREFERENCES,
                                 defaults: { quantize: { colors: 16 } } }, []);
    expect(effectiveOptions(state, 'quantize')).toMatchObject({ algorithm: 'wuquant', colors: 16 });
    const edited = { ...state, editedOptions: { quantize: { colors: 8 } } };
    expect(effectiveOptions(edited, 'quantize')).toEqual({ colors: 8 });
  });
});

describe('request options', () => {
  it.each([
    ['three corners send no quad', 'texture-rip', { size_mode: 'auto' },
     [[0, 0], [1, 0], [1, 1]], { size_mode: 'auto' }],
    ['four corners travel as the quad', 'texture-rip', {}, [[0, 0], [4, 0], [4, 4], [0, 4]],
     { quad: [[0, 0], [4, 0], [4, 4], [0, 4]] }],
    ['custom size without a width sends 512', 'texture-rip', { size_mode: 'custom',
     output_height: 300 }, [], { size_mode: 'custom', output_height: 300,
     output_size: [512, 300] }],
    ['background removal runs the simple mode', 'remove-background', { tolerance: 0.1 }, [],
     { tolerance: 0.1, mode: 'simple' }],
  ] as const)('%s', (_name, tool, options, quad, expected) => {
    const quadPoints = quad as unknown as [number, number][];
    expect(requestOptions(tool, { ...options }, { quadPoints }))
      .toEqual(expected);
  });
});

describe('actions', () => {
  it('a preview then an apply record the result and one history entry', async () => {
    handlers.run_morvane = ({ request }) => ({ ok: true, output: `/results/${request.tool}.png`,
                                                bytes: 10 });
    const { result } = await studio();
    await act(() => result.current[1].loadFiles(['/art/brick.png']));
    expect(result.current[0].records[0]).toMatchObject({ name: 'brick.png',
                                                         original: preview('/art/brick.png') });
    await act(() => result.current[1].runTool({ preview: true }));
    expect(result.current[0].status).toBe(STATUS.previewReady);
    expect(result.current[0].pending).toBe(true);
    expect(result.current[0].history).toHaveLength(0);
    await act(() => result.current[1].runTool({ preview: false }));
    expect(result.current[0]).toMatchObject({ status: STATUS.applied, pending: false,
                                              compareMode: 'Result' });
    expect(result.current[0].records[0].preview).toBe(preview('/results/pot.png'));
    expect(result.current[0].history.map((e) => e.output)).toEqual(['/results/pot.png']);
    expect(JSON.parse(localStorage.getItem(HISTORY_KEY)!)).toHaveLength(1);
  });

  it('the compressor runs every file; a failing third keeps the old workspace and two entries',
     async () => {
    handlers.run_morvane = ({ request }) =>
      request.input === '/art/c.png'
        ? { ok: false, tool: 'compress', error: 'Unsupported image format' }
        : { ok: true, output: request.input.replace('/art/', '/results/') };
    const { result } = await studio();
    act(() => result.current[1].selectTool('compress'));
    await act(() => result.current[1].loadFiles(['/art/a.png', '/art/b.png', '/art/c.png']));
    const before = result.current[0].records;
    await act(() => result.current[1].runTool({ preview: false }));
    const state = result.current[0];
    expect(state.status).toBe('Unsupported image format');
    expect(state.running).toBe(false);
    expect(state.records).toBe(before);
    expect(state.history.map((e) => e.input)).toEqual(['/art/b.png', '/art/a.png']);
    expect(sent.filter((m) => m.cmd === 'run_morvane')).toHaveLength(3);
  });

  it('an apply whose options changed while it ran ends with changes pending', async () => {
    let finish: (reply: unknown) => void = () => {};
    handlers.run_morvane = () => new Promise((resolve) => (finish = resolve));
    const { result } = await studio();
    await act(() => result.current[1].loadFiles(['/art/brick.png']));
    let run: Promise<void> = Promise.resolve();
    act(() => {
      run = result.current[1].runTool({ preview: false });
    });
    expect(result.current[0].status).toBe(STATUS.processing);
    act(() => result.current[1].updateOption('strategy', 'down'));
    // A second run while one is under way is ignored.
    await act(() => result.current[1].runTool({ preview: false }));
    await act(async () => {
      finish({ ok: true, output: '/results/a.png' });
      await run;
    });
    expect(result.current[0]).toMatchObject({ status: STATUS.applied, pending: true });
    expect(sent.filter((m) => m.cmd === 'run_morvane')).toHaveLength(1);
  });

  it('a reply without an error text ends in "Processing failed."', async () => {
    handlers.run_morvane = () => ({ ok: false });
    const { result } = await studio();
    await act(() => result.current[1].loadFiles(['/art/brick.png']));
    await act(() => result.current[1].runTool({ preview: true }));
    expect(result.current[0].status).toBe('Processing failed.');
  });

  it('a run with the back end unavailable shows its message and sends nothing', async () => {
    const { result } = await studio({ available: false, mode: 'unavailable',
                                      message: 'No back end' });
    await act(() => result.current[1].loadFiles(['/art/brick.png']));
    await act(() => result.current[1].runTool({ preview: false }));
    expect(result.current[0].status).toBe('No back end');
    expect(sent.some((m) => m.cmd === 'run_morvane')).toBe(false);
  });

  it('material maps send only the normal options and show the normal map', async () => {
    handlers.run_morvane = () => ({
      ok: true,
      outputs: [{ name: 'b_albedo.png', path: '/m/b_albedo.png' },
                { name: 'b_normal.png', path: '/m/b_normal.png' }],
    });
    const { result } = await studio();
    act(() => result.current[1].selectTool('normal-map'));
    await act(() => result.current[1].loadFiles(['/art/b.png']));
    await act(() => result.current[1].runTool({ preview: false, materialMaps: true }));
    const run = sent.find((m) => m.cmd === 'run_morvane')!;
    expect(run.args.request.tool).toBe('material-maps');
    expect(Object.keys(run.args.request.options)).toEqual(['normal']);
    expect(result.current[0].records[0].output).toBe('/m/b_normal.png');
    expect(result.current[0].normalTexture).toBe(preview('/m/b_normal.png'));
    expect(result.current[0].history[0]).toMatchObject({ tool: 'normal-map' });
  });

  const gone = { at: 1, tool: 'pot' as const, input: '/art/gone.png',
                 output: '/results/gone.png', name: 'gone.png' };
  const GONE = 'No such file or directory (os error 2)';
  it.each([
    ['restoring', 'image_preview', (a: StudioActions) => a.restoreEntry(gone)],
    ['downloading', 'export_output', (a: StudioActions) => a.downloadEntry(gone)],
  ] as const)('%s an entry whose files are gone shows the error in the dialog and the status '
              + 'line, and keeps the workspace', async (_name, failing, attempt) => {
    handlers.export_output = () => null;
    const { result } = await studio();
    await act(() => result.current[1].loadFiles(['/art/brick.png']));
    const before = result.current[0].records;
    act(() => result.current[1].showDashboard());
    act(() => result.current[1].openModal('history'));
    handlers[failing] = () => {
      throw GONE;
    };
    await act(() => attempt(result.current[1]));
    expect(result.current[0]).toMatchObject({ records: before, status: GONE, historyError: GONE,
                                              modal: 'history', dashboard: true });
    // Closing the dialog forgets the failure, and an attempt that works shows none.
    act(() => result.current[1].closeModal());
    expect(result.current[0].historyError).toBe('');
    act(() => result.current[1].openModal('history'));
    await act(() => attempt(result.current[1]));
    expect(result.current[0].historyError).toBe(GONE);
    handlers[failing] = failing === 'image_preview' ? ({ path }) => preview(path) : () => null;
    await act(() => attempt(result.current[1]));
    expect(result.current[0].historyError).toBe('');
  });

  it('a failed load keeps the previous files', async () => {
    const { result } = await studio();
    await act(() => result.current[1].loadFiles(['/art/brick.png']));
    handlers.image_preview = () => {
      throw 'Unsupported image format';
    };
    await act(() => result.current[1].loadFiles(['/art/notes.txt']));
    expect(result.current[0].records.map((r) => r.name)).toEqual(['brick.png']);
    expect(result.current[0].status).toBe('Unsupported image format');
  });

  it('switching to the mesh tool and back exchanges the records', async () => {
    const { result } = await studio();
    await act(() => result.current[1].loadFiles(['/art/brick.png']));
    act(() => result.current[1].selectTool('mesh-optimize'));
    expect(result.current[0].records).toEqual([]);
    await act(() => result.current[1].loadFiles(['/art/ship.glb']));
    expect(result.current[0].records[0].original).toBeUndefined();
    act(() => result.current[1].selectTool('quantize'));
    expect(result.current[0].records.map((r) => r.name)).toEqual(['brick.png']);
    act(() => result.current[1].selectTool('mesh-optimize'));
    expect(result.current[0].records.map((r) => r.name)).toEqual(['ship.glb']);
  });

  it('saves through the save dialog and export, then says where', async () => {
    handlers.run_morvane = () => ({ ok: true, output: '/results/r.png' });
    handlers.export_output = () => null;
    const { result } = await studio();
    await act(() => result.current[1].loadFiles(['/art/brick.png']));
    await act(() => result.current[1].runTool({ preview: false }));
    await act(() => result.current[1].saveResult('/results/r.png', '/art/brick.png'));
    expect(sent.at(-1)).toEqual({ cmd: 'export_output', args: { source: '/results/r.png',
      destination: '/chosen/out.png', input: '/art/brick.png' } });
    expect(result.current[0].status).toBe('Saved: /chosen/out.png');
  });

  it('Escape closes the modal and ends corner selection; preferences are written', async () => {
    const { result } = await studio();
    act(() => {
      result.current[1].openModal('settings');
      result.current[1].startCornerSelection();
      result.current[1].updatePreferences({ accent: '#ff0000' });
    });
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(result.current[0]).toMatchObject({ modal: null, selectingCorners: false });
    await waitFor(() =>
      expect(JSON.parse(localStorage.getItem(PREFERENCES_KEY)!).accent).toBe('#ff0000'));
  });
});

describe('preview images in the state', () => {
  // A preview long enough to be held as an object URL.
  const long = (path: string) =>
    `data:image/png;base64,${btoa(path.padEnd(LONG_DATA_URL, ' '))}`;
  let urls: ObjectUrls;
  beforeEach(() => {
    urls = objectUrls();
    handlers.image_preview = ({ path }) => long(path);
  });
  afterEach(() => urls.restore());

  it('holds long previews as object URLs and releases each once nothing holds it', async () => {
    handlers.run_morvane = ({ request }) => ({ ok: true, output: `/results/${request.tool}.png` });
    const { result } = await studio();
    await act(() => result.current[1].loadFiles(['/art/a.png']));
    expect(result.current[0].records[0]).toMatchObject({ original: 'blob:1', preview: 'blob:1' });
    await act(() => result.current[1].runTool({ preview: true }));
    await act(() => result.current[1].runTool({ preview: false }));
    expect(result.current[0].records[0]).toMatchObject({ original: 'blob:1', preview: 'blob:3' });
    // The first result is no longer shown; the pinned file keeps the second one.
    expect(urls.revoked).toEqual(['blob:2']);
    act(() => result.current[1].togglePin());
    act(() => result.current[1].undoAll());
    expect(urls.revoked).toEqual(['blob:2']);
    await act(() => result.current[1].loadFiles(['/art/b.png']));
    expect(urls.revoked).toEqual(['blob:2']);
    act(() => result.current[1].togglePin());
    expect(urls.revoked.sort()).toEqual(['blob:1', 'blob:2', 'blob:3']);
  });

  it('a run or a load that fails releases the images it made', async () => {
    handlers.run_morvane = ({ request }) =>
      request.input === '/art/c.png'
        ? { ok: false, error: 'Unsupported image format' }
        : { ok: true, output: request.input.replace('/art/', '/results/') };
    const { result } = await studio();
    act(() => result.current[1].selectTool('compress'));
    await act(() => result.current[1].loadFiles(['/art/a.png', '/art/b.png', '/art/c.png']));
    await act(() => result.current[1].runTool({ preview: false }));
    expect(result.current[0].status).toBe('Unsupported image format');
    expect(urls.revoked).toEqual(['blob:4', 'blob:5']);

    handlers.image_preview = ({ path }) => {
      if (path === '/art/bad.png') throw 'Unsupported image format';
      return long(path);
    };
    await act(() => result.current[1].loadFiles(['/art/d.png', '/art/bad.png']));
    expect(urls.revoked).toEqual(['blob:4', 'blob:5', 'blob:6']);
    const entry = { at: 1, tool: 'pot' as const, input: '/art/bad.png', output: '/results/r.png',
                    name: 'bad.png' };
    await act(() => result.current[1].restoreEntry(entry));
    expect(urls.revoked).toEqual(['blob:4', 'blob:5', 'blob:6', 'blob:7']);
    expect(result.current[0].records.map((r) => r.original)).toEqual(['blob:1', 'blob:2',
                                                                      'blob:3']);
  });
});
