// The options column: the selected tool's panel, the status line, the back end's message and the
// active file's details.
import type { StudioActions, StudioState } from '../app/types';
import type { BackendStatus } from '../commands';
import type { ToolOptionValues } from '../tools/catalogue';
import { studioTool } from '../tools/studioTools';
import ToolOptions from './ToolOptions';
import './panels.css';

interface OptionsPanelProps {
  state: StudioState;
  actions: StudioActions;
  backend: BackendStatus;
  options: ToolOptionValues; // the selected tool's effective options
  canProcess: boolean;
}

export default function OptionsPanel({
  state,
  actions,
  backend,
  options,
  canProcess,
}: OptionsPanelProps) {
  const active = state.records[state.activeIndex];
  const loaded = state.records.length > 0;

  return (
    <aside className="options-panel" aria-label="Tool options">
      <ToolOptions
        tool={state.tool}
        options={options}
        onChange={(key, value) => actions.updateOption(key, value)}
        hasResult={Boolean(active?.output)}
        disabled={!canProcess}
        onApply={() => void actions.runTool({ preview: false })}
        onMaterialMaps={() => void actions.runTool({ preview: false, materialMaps: true })}
        onSaveToHistory={() => actions.addHistoryEntry()}
        onSelectCorners={() => actions.startCornerSelection()}
      />
      {studioTool(state.tool).localNote && (
        <p className="panel-note">Ready — all processing is local.</p>
      )}
      <p className="status-line" role="status">
        {state.status}
      </p>
      {!backend.available && loaded && <p className="backend-message">{backend.message}</p>}
      {active && (
        <details className="file-details">
          <summary>File details</summary>
          <dl>
            <dt>Input</dt>
            <dd>{active.input}</dd>
            <dt>Output</dt>
            <dd>{active.output ?? '—'}</dd>
          </dl>
          {active.result !== undefined && <pre>{JSON.stringify(active.result, null, 2)}</pre>}
        </details>
      )}
    </aside>
  );
}
