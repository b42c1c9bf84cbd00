import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { initialState } from '../app/state';
import { DEFAULT_PREFERENCES } from '../app/storage';
import type { LoadedFile, StudioActions, StudioState } from '../app/types';
import type { ReplyOutput } from '../commands';
import { clickToPixel, fitFrame, zoomStep } from './view';
import { mapKey } from './MapTabs';
import { Workspace } from './Workspace';

const source: LoadedFile = { input: '/art/brick.png', name: 'brick.png', original: 'data:o',
                             preview: 'data:o' };
const withResult: LoadedFile = { ...source, preview: 'data:r', output: '/results/r.png',
                                 result: { ok: true, output: '/results/r.png', bytes: 1234 } };

function actions(): StudioActions {
  return new Proxy({} as StudioActions, {
    get: (target: any, key) => (target[key] ??= vi.fn()),
  });
}

function renderWorkspace(patch: Partial<StudioState>, options = {}) {
  const state = { ...initialState(DEFAULT_PREFERENCES, []), dashboard: false, ...patch };
  const spy = actions();
  render(<Workspace state={state} actions={spy} options={options} canProcess={true} />);
  return spy;
}

const images = () =>
  [...document.querySelectorAll('.image-frame img')].map((img) => [img.getAttribute('alt'),
                                                                    img.getAttribute('src')]);

describe('Workspace', () => {
  it.each([
    ['pot', 'UPLOAD IMAGE TO START', 'SELECT FILE'],
    ['compress', 'UPLOAD IMAGES TO START', 'SELECT FILES'],
    ['mesh-optimize', 'UPLOAD A MESH TO START', 'SELECT FILE'],
  ] as const)('without a file, %s shows its upload card', (tool, heading, button) => {
    const spy = renderWorkspace({ tool });
    expect(screen.getByRole('heading').textContent).toBe(heading);
    fireEvent.click(screen.getByText(button));
    expect(spy.openFiles).toHaveBeenCalled();
  });

  it('before a result: size 0 × 0, CURRENT, SPLIT and UNDO ALL disabled', () => {
    renderWorkspace({ records: [source], compareMode: 'Original' });
    expect(document.querySelector('.size-text')!.textContent).toBe('0 × 0');
    for (const name of ['CURRENT', 'SPLIT', 'UNDO ALL', 'SAVE']) {
      expect(screen.getByText(name).closest('button')!.disabled).toBe(true);
    }
    expect(screen.getByText('ORIGINAL').closest('button')!.disabled).toBe(false);
  });

  it('with a result: the reply bytes in the size text and the compare buttons enabled', () => {
    renderWorkspace({ records: [withResult] });
    expect(document.querySelector('.size-text')!.textContent).toBe('0 × 0  ·  1234 B');
    expect(screen.getByText('SPLIT').closest('button')!.disabled).toBe(false);
  });

  it.each([
    ['Original', null, [['Original image', 'data:o']]],
    ['Result', null, [['Processed image preview', 'data:r']]],
    ['Split', null, [['Processed image preview', 'data:r'], ['Original comparison', 'data:o']]],
    ['Split', { ...withResult, preview: 'data:pinned' },
     [['Processed image preview', 'data:r'], ['Original comparison', 'data:pinned']]],
  ] as const)('compare mode %s (pin %#) shows the right images', (mode, pinned, expected) => {
    renderWorkspace({ records: [withResult], compareMode: mode, pinned });
    expect(images()).toEqual(expected);
  });

  it.each([
    [undefined, 1],
    [3, 1],
    [2, 1],
    [1, 0],
  ])('seamless grid %s shows %i tile overlays', (grid, count) => {
    renderWorkspace({ tool: 'seamless', records: [withResult] },
                    grid === undefined ? {} : { preview_grid: grid });
    expect(document.querySelectorAll('.tile-overlay')).toHaveLength(count);
  });

  it.each([
    ['Original', 'data:o'],
    ['Result', 'data:r'],
    ['Split', 'data:r'],
  ] as const)('the seamless tiles in the %s mode repeat %s, what the frame shows', (mode, url) => {
    renderWorkspace({ tool: 'seamless', records: [withResult], compareMode: mode });
    const overlay = document.querySelector<HTMLElement>('.tile-overlay')!;
    expect(overlay.style.backgroundImage).toBe(`url("${url}")`);
  });

  const corners: [number, number][] = [[1, 1], [9, 1], [9, 9], [1, 9]];
  it.each([
    ['picking corners', 4, { compareMode: 'Original', selectingCorners: true }],
    ['the Original mode after a run', 4, { compareMode: 'Original' }],
    ['the Result mode after a run', 0, { compareMode: 'Result' }],
    ['the Split mode after a run', 0, { compareMode: 'Split' }],
  ] as const)('corner markers in %s: %i', (_name, count, patch) => {
    renderWorkspace({ tool: 'texture-rip', records: [withResult], quadPoints: corners, ...patch });
    expect(document.querySelectorAll('.quad-point')).toHaveLength(count);
  });

  it('material-map tabs show their keys in upper case and switch the output', () => {
    // Outputs without `key`: the tab keys come from the labels.
    const outputs = [
      { name: 'brick_albedo.png', path: '/m/brick_albedo.png' },
      { name: 'brick_normal.png', path: '/m/brick_normal.png', output: '/m/n.png' },
    ] as ReplyOutput[];
    const spy = renderWorkspace({
      tool: 'normal-map',
      records: [{ ...withResult, result: { ok: true, outputs } }],
    });
    expect(screen.getByText('NORMAL').className).toBe('active');
    fireEvent.click(screen.getByText('ALBEDO'));
    expect(spy.selectMapOutput).toHaveBeenCalledWith('/m/brick_albedo.png', 'albedo');
    fireEvent.click(screen.getByText('NORMAL'));
    expect(spy.selectMapOutput).toHaveBeenCalledWith('/m/n.png', 'normal');
  });

  it('material-map tabs are keyed by the outputs\' keys, whatever the file names hold', () => {
    // An input named brick_albedo.v1.png: every map's file name holds "_albedo.".
    const outputs = ['albedo', 'normal', 'orm'].map((key) => ({
      key, path: `/m/brick_albedo.v1_${key}.png`, output: `/m/brick_albedo.v1_${key}.png`,
      name: `brick_albedo.v1_${key}.png`, width: 64, height: 64, bytes: 100,
    }));
    const spy = renderWorkspace({
      tool: 'normal-map',
      records: [{ ...withResult, result: { ok: true, outputs } }],
    });
    const tabs = screen.getByRole('group', { name: 'Material maps' });
    expect([...tabs.querySelectorAll('button')].map((b) => b.textContent))
      .toEqual(['ALBEDO', 'NORMAL', 'ORM']);
    expect(screen.getByText('NORMAL').className).toBe('active');
    fireEvent.click(screen.getByText('ORM'));
    expect(spy.selectMapOutput).toHaveBeenCalledWith('/m/brick_albedo.v1_orm.png', 'orm');
  });

  it('the running overlay shows the status, or "Loading…"', () => {
    renderWorkspace({ records: [source], running: true, status: '' });
    expect(document.querySelector('.processing-overlay')!.textContent).toBe('Loading…');
  });
});

describe('map tab keys', () => {
  it.each([
    ['brick_normal.png', 'normal'],
    ['BRICK_AO.PNG', 'ao'],
    ['brick_orm.png', 'orm'],
    ['normal', 'normal'],
    ['brick-height.png', 'brick-height.png'],
  ])('%s → %s', (label, key) => expect(mapKey(label)).toBe(key));
});

describe('view arithmetic', () => {
  it('zoom steps up reach 8 at the 22nd step and steps down stop at 0.1', () => {
    let zoom = 1;
    const ups: number[] = [];
    for (let i = 0; i < 23; i += 1) ups.push((zoom = zoomStep(zoom, -1)));
    expect(ups[20]).toBeLessThan(8);
    expect(ups[21]).toBe(8);
    expect(ups[22]).toBe(8);
    for (let i = 0; i < 60; i += 1) zoom = zoomStep(zoom, 1);
    expect(zoom).toBe(0.1);
  });

  it.each([
    [{ width: 800, height: 600 }, { width: 400, height: 400 }, { width: 600, height: 600 }],
    [{ width: 800, height: 600 }, { width: 1600, height: 400 }, { width: 800, height: 200 }],
    [{ width: 800, height: 600 }, { width: 0, height: 0 }, { width: 600, height: 600 }],
  ])('fits %o around %o', (stage, image, expected) => {
    expect(fitFrame(stage, image)).toEqual(expected);
  });

  it('maps a click on the shown image to fractional image pixels', () => {
    const shown = { left: 100, top: 50, width: 200, height: 100 };
    expect(clickToPixel(150, 75, shown, { width: 64, height: 32 })).toEqual([16, 8]);
  });
});
