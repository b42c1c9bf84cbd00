interface Props {
  hasResult: boolean;
  canProcess: boolean;
  running: boolean;
  pending: boolean;
  onSave(): void;
  onPreview(): void;
  onApply(): void;
}

export function ProcessingActions(props: Props) {
  return (
    <div className="processing-actions">
      <button type="button" className="save-result" disabled={!props.hasResult}
              onClick={props.onSave}>
        SAVE
      </button>
      <button type="button" disabled={!props.canProcess} onClick={props.onPreview}>
        PREVIEW
      </button>
      <button type="button" className="primary" disabled={!props.canProcess}
              onClick={props.onApply}>
        {props.running ? 'PROCESSING…' : 'APPLY'}
      </button>
      <span className="pending-label">{props.pending ? 'Changes pending' : 'Applied'}</span>
    </div>
  );
}
