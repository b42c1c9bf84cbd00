import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { initialState } from '../app/state';
import { DEFAULT_PREFERENCES } from '../app/storage';
import type { StudioActions, StudioState } from '../app/types';
import { ToolSidebar } from './ToolSidebar';

function studioState(patch: Partial<StudioState>): StudioState {
  return { ...initialState(DEFAULT_PREFERENCES, []), dashboard: false, compareMode: 'Original',
           ...patch };
}

function mockActions() {
  const called = {
    selectTool: vi.fn<StudioActions['selectTool']>(),
    showDashboard: vi.fn<StudioActions['showDashboard']>(),
    openModal: vi.fn<StudioActions['openModal']>(),
  };
  return called as typeof called & StudioActions;
}

describe('ToolSidebar', () => {
  it('lists the studio tools in order and marks the selected one', () => {
    render(<ToolSidebar state={studioState({ tool: 'seamless' })} actions={mockActions()} />);
    const tools = within(screen.getByRole('navigation', { name: 'Tools' })).getAllByRole('button');
    expect(tools.map((button) => button.getAttribute('aria-label'))).toEqual([
      'POT RESIZER',
      'COMPRESSOR',
      'QUANTIZE',
      'SCALE POT',
      'NORMAL MAP',
      'SEAMLESS',
      'TEXTURE RIPPER',
      'COLOR ADJUST',
      'BGREMOVER',
      'CONVERTER',
      'MESH OPTIMIZER',
    ]);
    const pressed = tools.filter((button) => button.getAttribute('aria-pressed') === 'true');
    expect(pressed.map((button) => button.title)).toEqual(['SEAMLESS']);
    expect(pressed[0]).toHaveProperty('className', 'sidebar-tool active');
  });

  it('runs its actions when idle', () => {
    const actions = mockActions();
    render(<ToolSidebar state={studioState({})} actions={actions} />);
    fireEvent.click(screen.getByRole('button', { name: 'TEXTURE RIPPER' }));
    fireEvent.click(screen.getByTitle('Dashboard'));
    fireEvent.click(screen.getByTitle('Settings'));
    expect(actions.selectTool).toHaveBeenCalledWith('texture-rip');
    expect(actions.showDashboard).toHaveBeenCalledTimes(1);
    expect(actions.openModal).toHaveBeenCalledWith('settings');
  });

  it('refuses the dashboard and the tools while running, but opens the settings', () => {
    const actions = mockActions();
    render(<ToolSidebar state={studioState({ running: true })} actions={actions} />);
    const home = screen.getByTitle('Dashboard');
    const tools = within(screen.getByRole('navigation', { name: 'Tools' })).getAllByRole('button');
    for (const button of [home, ...tools]) {
      expect(button).toHaveProperty('disabled', true);
      fireEvent.click(button);
    }
    fireEvent.click(screen.getByTitle('Settings'));
    expect(actions.selectTool).not.toHaveBeenCalled();
    expect(actions.showDashboard).not.toHaveBeenCalled();
    expect(actions.openModal).toHaveBeenCalledWith('settings');
  });
});
