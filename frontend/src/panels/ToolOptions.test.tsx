import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ToolOptionValues } from '../tools/catalogue';
import type { StudioToolId } from '../tools/studioTools';
import ToolOptions, { type ToolOptionsProps } from './ToolOptions';

function renderPanel(
  tool: StudioToolId,
  options: ToolOptionValues = {},
  extra: Partial<ToolOptionsProps> = {},
) {
  const props: ToolOptionsProps = {
    tool,
    options,
    onChange: vi.fn(),
    hasResult: false,
    disabled: false,
    onApply: vi.fn(),
    onMaterialMaps: vi.fn(),
    onSaveToHistory: vi.fn(),
    onSelectCorners: vi.fn(),
    ...extra,
  };
  const view = render(<ToolOptions {...props} />);
  const rerender = (next: Partial<ToolOptionsProps>) =>
    view.rerender(<ToolOptions {...props} {...next} />);
  return { props, rerender };
}

const activeLevels = () =>
  screen
    .queryAllByRole('button')
    .filter((button) => button.classList.contains('active'))
    .map((button) => button.textContent);

describe('compression level buttons', () => {
  it.each<[string, ToolOptionValues, string[]]>([
    ['the catalogue default', {}, ['MID  ·  BALANCED']],
    ['a level value', { quality: 0.95 }, ['LOW  ·  HIGH QUALITY']],
    ['a value between levels', { quality: 0.81 }, []],
  ])('with %s mark %j active', (_name, options, expected) => {
    renderPanel('compress', options);
    expect(activeLevels()).toEqual(expected);
  });

  it('sets the quality', async () => {
    const { props } = renderPanel('compress');
    await userEvent.click(screen.getByRole('button', { name: 'HIGH · SMALL SIZE' }));
    expect(props.onChange).toHaveBeenCalledWith('quality', 0.5);
  });
});

describe('presets', () => {
  it('set their keys one at a time, in order', async () => {
    const { props } = renderPanel('color-adjust');
    await userEvent.click(screen.getByRole('button', { name: 'Presets +' }));
    await userEvent.click(screen.getByRole('button', { name: 'Warm' }));
    expect(vi.mocked(props.onChange).mock.calls).toEqual([
      ['saturation', 1],
      ['temperature', 0.15],
    ]);
  });

  it('the removal preset is one edit; the page expands it', async () => {
    const { props } = renderPanel('remove-background');
    await userEvent.selectOptions(screen.getByLabelText('REMOVAL PRESET'), 'SOFT EDGES');
    expect(vi.mocked(props.onChange).mock.calls).toEqual([['removal_preset', 'soft']]);
  });

  it('numeric panel choices stay numbers', async () => {
    const { props } = renderPanel('scale-pot');
    await userEvent.selectOptions(screen.getByLabelText('SCALE FACTOR'), '÷ 2 — half size');
    expect(props.onChange).toHaveBeenCalledWith('factor', 0.5);
  });
});

describe('disclosures', () => {
  it('only the removal controls start open, and a new tool forgets what was opened', async () => {
    const { rerender } = renderPanel('remove-background');
    const removal = screen.getByRole('button', { name: 'Removal controls −' });
    expect(removal.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByRole('textbox', { name: 'BACKGROUND TOLERANCE' })).toBeTruthy();

    rerender({ tool: 'color-adjust' });
    const disclosures = screen.getAllByRole('button', { expanded: false });
    expect(disclosures.map((button) => button.textContent)).toEqual([
      'Presets +',
      'Tone +',
      'Color +',
      'Detail +',
    ]);
    await userEvent.click(screen.getByRole('button', { name: 'Tone +' }));
    expect(screen.getByRole('button', { name: 'Tone −' }).getAttribute('aria-expanded')).toBe(
      'true',
    );
    expect(screen.getByRole('textbox', { name: 'SHADOWS' })).toBeTruthy();

    rerender({ tool: 'seamless' });
    rerender({ tool: 'color-adjust' });
    expect(screen.getByRole('button', { name: 'Tone +' })).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'SHADOWS' })).toBeNull();
  });
});

describe('controls follow the options', () => {
  it('show the value, or the default when the key is missing', () => {
    renderPanel('quantize', { colors: 16 });
    expect(screen.getByRole('textbox', { name: 'COLORS' })).toHaveProperty('value', '16');
    expect(screen.getByLabelText('ALGORITHM')).toHaveProperty('value', 'wuquant');
  });

  it.each<[string, ToolOptionValues, boolean, string]>([
    ['png', {}, false, 'Output: PNG · lossless · alpha preserved'],
    ['jpg', { format: 'jpg' }, true, 'Output: JPG'],
    ['exr', { format: 'exr' }, false, 'Output: EXR'],
  ])('convert as %s: quality shown %s', (_name, options, qualityShown, output) => {
    renderPanel('convert', options);
    expect(screen.queryByRole('textbox', { name: 'QUALITY' }) !== null).toBe(qualityShown);
    expect(screen.getByText(output)).toBeTruthy();
  });

  it('texture-rip asks for a size only in custom mode', () => {
    const { rerender } = renderPanel('texture-rip');
    expect(screen.queryByRole('textbox', { name: 'WIDTH' })).toBeNull();
    rerender({ options: { size_mode: 'custom' } });
    expect(screen.getByRole('textbox', { name: 'WIDTH' })).toHaveProperty('value', '512');
    expect(screen.getByRole('textbox', { name: 'HEIGHT' })).toHaveProperty('value', '512');
  });
});

describe('action buttons', () => {
  it('follow the result and the disabled flag', async () => {
    const { props, rerender } = renderPanel('normal-map', {}, { disabled: true });
    expect(screen.getByRole('button', { name: 'SAVE RESULT TO HISTORY' })).toHaveProperty(
      'disabled',
      true,
    );
    const generate = screen.getByRole('button', { name: 'GENERATE MATERIAL MAPS', hidden: true });
    expect(generate).toHaveProperty('disabled', true);

    rerender({ hasResult: true, disabled: false });
    await userEvent.click(screen.getByRole('button', { name: 'SAVE RESULT TO HISTORY' }));
    expect(props.onSaveToHistory).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByText('Material maps'));
    await userEvent.click(screen.getByRole('button', { name: 'GENERATE MATERIAL MAPS' }));
    expect(props.onMaterialMaps).toHaveBeenCalledTimes(1);
  });

  it.each<[StudioToolId, string, keyof ToolOptionsProps]>([
    ['remove-background', 'APPLY', 'onApply'],
    ['mesh-optimize', 'APPLY', 'onApply'],
    ['texture-rip', 'SELECT FOUR CORNERS', 'onSelectCorners'],
  ])('%s: %s', async (tool, name, action) => {
    const { props, rerender } = renderPanel(tool, {}, { disabled: true });
    expect(screen.getByRole('button', { name })).toHaveProperty('disabled', true);
    rerender({ disabled: false });
    await userEvent.click(screen.getByRole('button', { name }));
    expect(props[action]).toHaveBeenCalledTimes(1);
  });
});
