import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ModalBackdrop } from './ModalBackdrop';

describe('ModalBackdrop', () => {
  it.each([
    ['the backdrop itself', true],
    ['the dialog', false],
    ['a button inside the dialog', false],
  ])('a click on %s closes it: %s', (target, closes) => {
    const onClose = vi.fn();
    const { container } = render(
      <ModalBackdrop onClose={onClose} className="update">
        <div role="dialog" aria-label="Test">
          <button type="button">Inside</button>
        </div>
      </ModalBackdrop>,
    );
    const backdrop = container.firstElementChild as HTMLElement;
    expect(backdrop.className).toBe('modal-backdrop update');
    const element = {
      'the backdrop itself': backdrop,
      'the dialog': screen.getByRole('dialog'),
      'a button inside the dialog': screen.getByRole('button', { name: 'Inside' }),
    }[target]!;
    fireEvent.click(element);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });
});
