import type { StudioActions, StudioState } from '../app/types';
import { Icon } from '../shell/Icon';
import { StudioToolIds, StudioTools } from '../tools/studioTools';

interface DashboardProps {
  state: StudioState;
  actions: StudioActions;
}

// The start screen: the way into the studio with the tool chosen last, the tool grid, and the
// history and settings dialogs. The root element around it carries "app dashboard".
export function Dashboard({ actions }: DashboardProps) {
  return (
    <>
      <div className="dashboard-brand">Morvane</div>
      <main className="dashboard-main">
        <button type="button" className="go-to-studio" onClick={() => actions.leaveDashboard()}>
          {'Go to studio '}
          <Icon name="arrow_right" size={28} />
        </button>
        <nav className="dashboard-tools" aria-label="Tools">
          {StudioToolIds.map((id) => (
            <button
              key={id}
              type="button"
              className="dashboard-tool"
              onClick={() => actions.selectTool(id)}
            >
              <Icon name={StudioTools[id].icon} size={32} />
              <span>{StudioTools[id].label}</span>
            </button>
          ))}
        </nav>
      </main>
      <footer className="dashboard-footer">
        <button
          type="button"
          className="icon-button"
          aria-label="History"
          title="History"
          onClick={() => actions.openModal('history')}
        >
          <Icon name="history" />
        </button>
        <button
          type="button"
          className="icon-button"
          aria-label="Settings"
          title="Settings"
          onClick={() => actions.openModal('settings')}
        >
          <Icon name="settings" />
        </button>
      </footer>
    </>
  );
}
