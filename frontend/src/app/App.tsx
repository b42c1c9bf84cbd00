import type { CSSProperties } from 'react';
import { Dashboard } from '../dashboard/Dashboard';
import { HistoryDialog } from '../history/HistoryDialog';
import OptionsPanel from '../panels/OptionsPanel';
import ToolDefaultsPage from '../panels/ToolDefaultsPage';
import { SettingsDialog } from '../settings/SettingsDialog';
import { ModalBackdrop } from '../shell/ModalBackdrop';
import { ToolSidebar } from '../shell/ToolSidebar';
import { UpdateDialog } from '../update/UpdateDialog';
import { UpdatesPage } from '../update/UpdatesPage';
import { updateDialogShown, useUpdateFlow } from '../update/useUpdateFlow';
import { Workspace } from '../workspace/Workspace';
import { activeFile, effectiveOptions } from './state';
import { useBackendStatus } from './useBackendStatus';
import { useStudio } from './useStudio';

// The studio: the dashboard or the three columns (tools, workspace, options), with the settings
// and history dialogs over them and the update dialog over everything. The studio's state and
// actions live in `useStudio`, the update flow's in `useUpdateFlow`.
export default function App() {
  const backend = useBackendStatus();
  const [state, actions] = useStudio(backend);
  const { flow, ...updates } = useUpdateFlow();
  const options = effectiveOptions(state);
  const file = activeFile(state);
  const canProcess = !state.running && file !== undefined && backend.available;
  const { preferences } = state;

  const className = state.dashboard
    ? 'app dashboard'
    : `app studio ${preferences.names ? 'expanded' : 'collapsed'}`;
  const style = {
    '--accent': preferences.accent,
    '--options-width': `${preferences.sidebarWidth}px`,
  } as CSSProperties;

  return (
    <div className={className} style={style}>
      {state.dashboard ? (
        <Dashboard state={state} actions={actions} />
      ) : (
        <>
          <ToolSidebar state={state} actions={actions} />
          <Workspace state={state} actions={actions} options={options}
                     canProcess={canProcess} />
          <OptionsPanel state={state} actions={actions} backend={backend} options={options}
                        canProcess={canProcess} />
        </>
      )}
      {state.modal !== null && (
        <ModalBackdrop onClose={actions.closeModal}>
          {state.modal === 'settings' ? (
            <SettingsDialog
              preferences={preferences}
              onPreferences={actions.updatePreferences}
              onClose={actions.closeModal}
              updatesPage={<UpdatesPage flow={flow} actions={updates} />}
              toolPage={(tool) => (
                <ToolDefaultsPage
                  tool={tool}
                  saved={preferences.defaults[tool]}
                  onSave={(values) => actions.saveToolDefaults(tool, values)}
                />
              )}
            />
          ) : (
            <HistoryDialog
              history={state.history}
              error={state.historyError}
              onRestore={(entry) => void actions.restoreEntry(entry)}
              onDownload={(entry) => void actions.downloadEntry(entry)}
              onRemove={actions.removeHistoryEntry}
              onClose={actions.closeModal}
            />
          )}
        </ModalBackdrop>
      )}
      {updateDialogShown(flow) && <UpdateDialog flow={flow} actions={updates} />}
    </div>
  );
}
