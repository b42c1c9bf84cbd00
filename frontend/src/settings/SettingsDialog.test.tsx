import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DEFAULT_PREFERENCES, type Preferences } from '../app/storage';
import type { ToolId } from '../tools/catalogue';
import { SettingsDialog } from './SettingsDialog';

function setup(preferences: Partial<Preferences> = {}) {
  const onPreferences = vi.fn<(patch: Partial<Preferences>) => void>();
  const onClose = vi.fn<() => void>();
  const toolPage = vi.fn((tool: ToolId) => <p>defaults of {tool}</p>);
  render(
    <SettingsDialog
      preferences={{ ...DEFAULT_PREFERENCES, ...preferences }}
      onPreferences={onPreferences}
      onClose={onClose}
      updatesPage={<p>the updates page</p>}
      toolPage={toolPage}
    />,
  );
  const categories = within(screen.getByRole('navigation', { name: 'Settings categories' }));
  const open = (name: string) => fireEvent.click(categories.getByRole('button', { name }));
  const heading = () => screen.getByRole('heading', { level: 3 }).textContent;
  return { onPreferences, onClose, toolPage, categories, open, heading };
}

describe('SettingsDialog', () => {
  it('is a modal dialog with its close button focused', () => {
    const { onClose } = setup();
    const dialog = screen.getByRole('dialog', { name: 'Settings' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const close = screen.getByRole('button', { name: 'Close' });
    expect(document.activeElement).toBe(close);
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Changes are saved automatically.')).toBeTruthy();
  });

  it('lists the general pages, then the studio tools in studio order by catalogue name', () => {
    const { categories } = setup();
    expect(categories.getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Interface',
      'Preview',
      'Updates',
      'POT Resizer',
      'Compressor',
      'Quantize',
      'Scale POT',
      'Normal Map',
      'Seamless Texture',
      'Texture Ripper',
      'Color Adjust',
      'Background Remover',
      'Image Converter',
      'Mesh Optimizer',
    ]);
  });

  it.each([
    ['Interface', 'Accent color', null],
    ['Preview', 'Preview and Apply use full resolution to preserve processing fidelity.', null],
    ['Updates', 'the updates page', null],
    ['Scale POT', 'defaults of scale-pot', 'scale-pot'],
    ['Mesh Optimizer', 'defaults of mesh-optimize', 'mesh-optimize'],
  ])('the %s page starts with its name and shows its content', (name, content, tool) => {
    const { open, heading, categories, toolPage } = setup();
    if (name !== 'Interface') open(name);
    expect(heading()).toBe(name);
    expect(screen.getByText(content)).toBeTruthy();
    const active = categories.getAllByRole('button').filter((b) => b.classList.contains('active'));
    expect(active.map((button) => button.textContent)).toEqual([name]);
    if (tool) expect(toolPage).toHaveBeenLastCalledWith(tool);
    else expect(toolPage).not.toHaveBeenCalled();
  });

  it('passes each interface change on at once', () => {
    const { onPreferences } = setup({ accent: '#112233', sidebarWidth: 400, names: false });
    const picker = screen.getByLabelText('Accent color') as HTMLInputElement;
    expect(picker.value).toBe('#112233');
    fireEvent.change(picker, { target: { value: '#00aaff' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset to default' }));

    const width = screen.getByRole('textbox', { name: 'Sidebar width' });
    expect((width as HTMLInputElement).value).toBe('400');
    fireEvent.change(width, { target: { value: '9999' } });
    fireEvent.blur(width);

    fireEvent.click(screen.getByRole('checkbox', { name: 'Show tool names' }));

    expect(onPreferences.mock.calls.map(([patch]) => patch)).toEqual([
      { accent: '#00aaff' },
      { accent: '#4e2f88' },
      { sidebarWidth: 620 },
      { names: true },
    ]);
  });

  it('shows a stored accent the picker cannot hold as the default', () => {
    setup({ accent: 'rebeccapurple' });
    expect((screen.getByLabelText('Accent color') as HTMLInputElement).value).toBe('#4e2f88');
  });
});
