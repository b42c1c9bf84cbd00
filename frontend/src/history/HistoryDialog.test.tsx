import { fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { HistoryEntry } from '../app/storage';
import { HistoryDialog } from './HistoryDialog';

const newer: HistoryEntry = {
  at: Date.UTC(2026, 2, 4, 15, 30),
  tool: 'normal-map',
  input: '/pictures/brick.png',
  output: '/results/brick_normal.png',
  name: 'brick.png',
};
const older: HistoryEntry = {
  at: Date.UTC(2025, 11, 31, 8, 5),
  tool: 'compress',
  input: '/pictures/sky.jpg',
  output: '/results/sky.webp',
  name: 'sky.jpg',
};

// Holds the list as the studio does, so a removal shows at once.
type Handlers = ReturnType<typeof makeHandlers>;

function makeHandlers() {
  return {
    restore: vi.fn<(entry: HistoryEntry) => void>(),
    download: vi.fn<(entry: HistoryEntry) => void>(),
    remove: vi.fn<(entry: HistoryEntry) => void>(),
    close: vi.fn<() => void>(),
  };
}

function Harness({ initial, handlers }: { initial: HistoryEntry[]; handlers: Handlers }) {
  const [history, setHistory] = useState(initial);
  return (
    <HistoryDialog
      history={history}
      onRestore={handlers.restore}
      onDownload={handlers.download}
      onClose={handlers.close}
      onRemove={(entry) => {
        handlers.remove(entry);
        setHistory((list) => list.filter((item) => item !== entry));
      }}
    />
  );
}

function setup(initial: HistoryEntry[]) {
  const handlers = makeHandlers();
  render(<Harness initial={initial} handlers={handlers} />);
  return handlers;
}

describe('HistoryDialog', () => {
  it('is a modal dialog with its close button focused', () => {
    const handlers = setup([]);
    const dialog = screen.getByRole('dialog', { name: 'History' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const close = screen.getByRole('button', { name: 'Close' });
    expect(document.activeElement).toBe(close);
    fireEvent.click(close);
    expect(handlers.close).toHaveBeenCalledTimes(1);
    expect(screen.getByText('No saved results yet.')).toBeTruthy();
  });

  it('shows one row per entry in the given order with name, tool and local time', () => {
    setup([newer, older]);
    const rows = screen.getAllByRole('listitem');
    expect(rows).toHaveLength(2);
    const restore = within(rows[0]).getAllByRole('button')[0];
    expect(restore.querySelector('strong')?.textContent).toBe('brick.png');
    expect(restore.textContent).toContain(
      'Normal Map · ' + new Date(newer.at).toLocaleString(),
    );
    expect(within(rows[1]).getAllByRole('button')[0].textContent).toContain('sky.jpg');
    expect(within(rows[1]).getAllByRole('button')[0].textContent).toContain('Compressor · ');
  });

  it.each([
    ['restore', (name: string) => name],
    ['download', (name: string) => 'Download ' + name],
    ['remove', (name: string) => 'Remove ' + name],
  ] as const)('the %s button passes its own entry', (handler, label) => {
    const handlers = setup([newer, older]);
    const button =
      handler === 'restore'
        ? screen.getByText(older.name).closest('button')!
        : screen.getByRole('button', { name: label(older.name) });
    fireEvent.click(button);
    expect(handlers[handler]).toHaveBeenCalledWith(older);
    for (const other of ['restore', 'download', 'remove'] as const) {
      if (other !== handler) expect(handlers[other]).not.toHaveBeenCalled();
    }
  });

  it('removing the only entry shows the empty text', () => {
    setup([older]);
    expect(screen.queryByText('No saved results yet.')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Remove sky.jpg' }));
    expect(screen.getByText('No saved results yet.')).toBeTruthy();
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
  });
});
