import type { StudioActions, StudioState } from '../app/types';
import { Icon } from './Icon';
import { StudioToolIds, StudioTools } from '../tools/studioTools';

interface ToolSidebarProps {
  state: StudioState;
  actions: StudioActions;
}

// The studio's tool column: back to the dashboard, the tools, and the settings. Nothing that would
// change the workspace can be pressed while a run is under way; the settings always open.
export function ToolSidebar({ state, actions }: ToolSidebarProps) {
  return (
    <aside className="tool-sidebar">
      <button
        type="button"
        className="home-button"
        title="Dashboard"
        disabled={state.running}
        onClick={() => actions.showDashboard()}
      >
        <Icon name="arrow_left" size={16} />
        <span className="sidebar-label">DASHBOARD</span>
      </button>
      <nav className="sidebar-tools" aria-label="Tools">
        {StudioToolIds.map((id) => {
          const tool = StudioTools[id];
          const selected = id === state.tool;
          return (
            <button
              key={id}
              type="button"
              className={selected ? 'sidebar-tool active' : 'sidebar-tool'}
              title={tool.label}
              aria-label={tool.label}
              aria-pressed={selected}
              disabled={state.running}
              onClick={() => actions.selectTool(id)}
            >
              <Icon name={tool.icon} size={18} />
              <span className="sidebar-label">{tool.label}</span>
            </button>
          );
        })}
      </nav>
      <button
        type="button"
        className="sidebar-settings"
        title="Settings"
        onClick={() => actions.openModal('settings')}
      >
        <Icon name="settings" size={18} />
        <span className="sidebar-label">SETTINGS</span>
      </button>
    </aside>
  );
}
