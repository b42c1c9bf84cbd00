import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { catalogueDefaults, findTool } from '../tools/catalogue';
import ToolDefaultsPage from './ToolDefaultsPage';

describe('ToolDefaultsPage', () => {
  it('shows the catalogue defaults overlaid by the saved ones', () => {
    render(<ToolDefaultsPage tool="compress" saved={{ never_increase: false }} onSave={vi.fn()} />);
    expect(screen.getByText('Defaults for new tool sessions')).toBeTruthy();
    expect(screen.getByRole('textbox', { name: 'Qualidade' })).toHaveProperty('value', '0.8');
    expect(screen.getByRole('checkbox', { name: 'Nunca aumentar o arquivo' })).toHaveProperty(
      'checked',
      false,
    );
  });

  it('saves every shown value with the changed one replaced', async () => {
    const onSave = vi.fn();
    render(
      <ToolDefaultsPage
        tool="compress"
        saved={{ never_increase: false, stale: 'gone' }}
        onSave={onSave}
      />,
    );
    const quality = screen.getByRole('textbox', { name: 'Qualidade' });
    await userEvent.clear(quality);
    await userEvent.type(quality, '0.81{Enter}');
    expect(onSave).toHaveBeenCalledWith({ quality: 0.81, type: 'auto', never_increase: false });
  });

  it('resets to the catalogue defaults', async () => {
    const onSave = vi.fn();
    render(<ToolDefaultsPage tool="quantize" saved={{ colors: 16 }} onSave={onSave} />);
    await userEvent.click(screen.getByRole('button', { name: 'Reset to default' }));
    expect(onSave).toHaveBeenCalledWith(catalogueDefaults(findTool('quantize')));
  });
});
