import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { findTool, type FieldDefinition, type ToolId } from '../tools/catalogue';
import OptionField, { commitNumber, INVALID_NUMBER } from './OptionField';

function catalogueField(tool: ToolId, key: string): FieldDefinition {
  const field = findTool(tool)?.fields.find((candidate) => candidate.key === key);
  if (!field) throw new Error(`no field ${tool}.${key}`);
  return field;
}

const colors = catalogueField('quantize', 'colors'); // 2..256 step 1
const factor = catalogueField('scale-pot', 'factor'); // min 0.01, step 0.25, no max
const quality = catalogueField('compress', 'quality'); // 0.01..1 step 0.01
const seed = catalogueField('seamless', 'seed'); // no bounds, step 1
const brightness = catalogueField('color-adjust', 'brightness'); // -0.5..0.5 step 0.01

describe('commitNumber', () => {
  it.each<[string, string, Pick<FieldDefinition, 'min' | 'max' | 'step'>, number | null]>([
    ['rounds to the step', '12.5', colors, 13],
    ['snaps to hundredths from 0', '0.333', { min: 0, step: 0.01 }, 0.33],
    ['keeps the grid that starts at min', '7', factor, 7.01],
    ['clamps below min', '1', colors, 2],
    ['clamps above max', '9000', colors, 256],
    ['clamps a negative under a negative min', '-3', brightness, -0.5],
    ['accepts blanks around a number', '  0.5 ', quality, 0.5],
    ['accepts exponent notation', '1e2', colors, 100],
    ['has no bound without min or max', '-123456', seed, -123456],
    ['rounds to six decimals', '0.1234567891', { step: 0.000001 }, 0.123457],
    ['leaves no binary noise', '0.3', { min: 0, max: 1, step: 0.1 }, 0.3],
    ['uses step 1 and base 0 when neither is given', '2.6', {}, 3],
    ['never passes a max that lies off the grid', '5', { min: 0.01, max: 1, step: 0.25 }, 0.76],
    ['refuses letters', 'abc', colors, null],
    ['refuses a number followed by letters', '12px', colors, null],
    ['refuses an empty text', '', colors, null],
    ['refuses a blank text', '   ', colors, null],
    ['refuses infinity', 'Infinity', seed, null],
    ['refuses a number too large to be finite', '1e400', seed, null],
  ])('%s: %j', (_name, text, rule, expected) => {
    expect(commitNumber(text, rule)).toBe(expected);
  });
});

describe('OptionField number box', () => {
  function renderNumber(field: FieldDefinition, value: unknown) {
    const onChange = vi.fn();
    const view = render(<OptionField field={field} value={value} onChange={onChange} />);
    return { onChange, view, box: screen.getByRole('textbox', { name: field.label }) };
  }

  it('commits on Enter, passes the snapped number and writes it back', async () => {
    const { onChange, box } = renderNumber(colors, 256);
    await userEvent.clear(box);
    await userEvent.type(box, '12.5{Enter}');
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith(13);
    expect(box).toHaveProperty('value', '13');
    // Leaving the box afterwards passes nothing more.
    await userEvent.tab();
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('commits when the box is left', async () => {
    const { onChange, box } = renderNumber(factor, 2);
    await userEvent.clear(box);
    await userEvent.type(box, '7');
    await userEvent.tab();
    expect(onChange).toHaveBeenCalledWith(7.01);
  });

  it.each(['abc', ' '])('refuses %j with an alert and keeps the value', async (typed) => {
    const { onChange, box, view } = renderNumber(colors, 256);
    await userEvent.clear(box);
    await userEvent.type(box, `${typed}{Enter}`);
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe(INVALID_NUMBER);
    expect(box.getAttribute('aria-invalid')).toBe('true');

    // A new value from outside replaces the edit text and clears the error.
    view.rerender(<OptionField field={colors} value={64} onChange={onChange} />);
    expect(box).toHaveProperty('value', '64');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('draws a slider only with both bounds, filled to the value', () => {
    const { onChange } = renderNumber(colors, 129);
    const slider = screen.getByRole('slider', { name: 'Cores slider' });
    expect((slider as HTMLElement).style.getPropertyValue('--fill')).toBe('50%');
    fireEvent.change(slider, { target: { value: '200' } });
    expect(onChange).toHaveBeenCalledWith(200);

    render(<OptionField field={factor} value={2} onChange={vi.fn()} />);
    expect(screen.queryByRole('slider', { name: 'Fator slider' })).toBeNull();
  });
});

describe('OptionField select and toggle', () => {
  it('passes the choice value, numbers as numbers', async () => {
    const onChange = vi.fn();
    render(
      <OptionField field={catalogueField('pot', 'max_size')} value={0} onChange={onChange} />,
    );
    await userEvent.selectOptions(screen.getByLabelText('Tamanho máximo'), '512');
    expect(onChange).toHaveBeenCalledWith(512);
  });

  it('passes text choices as text', async () => {
    const onChange = vi.fn();
    render(
      <OptionField field={catalogueField('pot', 'strategy')} value="up" onChange={onChange} />,
    );
    await userEvent.selectOptions(screen.getByLabelText('Estratégia'), 'Reduzir');
    expect(onChange).toHaveBeenCalledWith('down');
  });

  it('passes the checkbox state', async () => {
    const onChange = vi.fn();
    const field = catalogueField('compress', 'never_increase');
    render(<OptionField field={field} value={true} onChange={onChange} />);
    const box = screen.getByRole('checkbox', { name: field.label });
    expect(box).toHaveProperty('checked', true);
    await userEvent.click(box);
    expect(onChange).toHaveBeenCalledWith(false);
  });
});
