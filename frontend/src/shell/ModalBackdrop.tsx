import type { MouseEvent, ReactNode } from 'react';

interface ModalBackdropProps {
  onClose?(): void;
  className?: string;
  children: ReactNode;
}

// Covers the window behind a dialog. A click on the backdrop itself closes the dialog; a click
// inside the dialog bubbles here with another target and is left alone.
export function ModalBackdrop({ onClose, className, children }: ModalBackdropProps) {
  const close = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose?.();
  };
  return (
    <div className={className ? `modal-backdrop ${className}` : 'modal-backdrop'} onClick={close}>
      {children}
    </div>
  );
}
