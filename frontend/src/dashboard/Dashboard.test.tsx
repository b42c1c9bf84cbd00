import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { StudioActions, StudioState } from '../app/types';
import { Dashboard } from './Dashboard';

function setup() {
  const actions = {
    leaveDashboard: vi.fn<StudioActions['leaveDashboard']>(),
    selectTool: vi.fn<StudioActions['selectTool']>(),
    openModal: vi.fn<StudioActions['openModal']>(),
  };
  const all = actions as typeof actions & StudioActions;
  render(<Dashboard state={{ tool: 'pot' } as StudioState} actions={all} />);
  return actions;
}

describe('Dashboard', () => {
  it('offers the eleven studio tools under the way into the studio', () => {
    setup();
    expect(screen.getByText('Morvane')).toBeTruthy();
    const tools = within(screen.getByRole('navigation', { name: 'Tools' })).getAllByRole('button');
    expect(tools).toHaveLength(11);
    expect(tools[0].textContent).toBe('POT RESIZER');
    expect(tools[10].textContent).toBe('MESH OPTIMIZER');
  });

  it.each([
    ['Go to studio', 'leaveDashboard', undefined],
    ['NORMAL MAP', 'selectTool', 'normal-map'],
    ['History', 'openModal', 'history'],
    ['Settings', 'openModal', 'settings'],
  ] as const)('%s runs %s', (name, action, argument) => {
    const actions = setup();
    fireEvent.click(screen.getByRole('button', { name }));
    expect(actions[action]).toHaveBeenCalledTimes(1);
    if (argument) expect(actions[action]).toHaveBeenCalledWith(argument);
  });
});
