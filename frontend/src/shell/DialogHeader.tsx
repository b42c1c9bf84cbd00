import { useEffect, useRef } from 'react';

interface DialogHeaderProps {
  title: string;
  onClose(): void;
  focusClose?: boolean; // the close button takes the focus when the dialog opens
  closeDisabled?: boolean;
}

// A dialog's title and its "×" close button.
export function DialogHeader({ title, onClose, focusClose = false, closeDisabled = false }:
  DialogHeaderProps) {
  const closeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (focusClose) closeButton.current?.focus();
  }, [focusClose]);
  return (
    <header className="dialog-header">
      <h2>{title}</h2>
      <button
        ref={closeButton}
        type="button"
        className="dialog-close"
        aria-label="Close"
        disabled={closeDisabled}
        onClick={onClose}
      >
        ×
      </button>
    </header>
  );
}
