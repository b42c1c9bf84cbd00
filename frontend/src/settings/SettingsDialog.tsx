import { DialogHeader } from '../shell/DialogHeader';
import { useState, type ReactNode } from 'react';
import { DEFAULT_PREFERENCES, type Preferences } from '../app/storage';
import OptionField from '../panels/OptionField';
import { findTool, type FieldDefinition } from '../tools/catalogue';
import { StudioToolIds, StudioTools, type StudioToolId } from '../tools/studioTools';

interface SettingsDialogProps {
  preferences: Preferences;
  onPreferences(patch: Partial<Preferences>): void;
  onClose(): void;
  updatesPage: ReactNode;
  toolPage(tool: StudioToolId): ReactNode;
}

type Category = 'Interface' | 'Preview' | 'Updates' | StudioToolId;

interface CategoryEntry {
  id: Category;
  name: string;
}

// The general pages, then one page per studio tool in the studio's order (not the catalogue's),
// named as the catalogue names the tool.
function settingsCategories(): CategoryEntry[] {
  return [
    { id: 'Interface', name: 'Interface' },
    { id: 'Preview', name: 'Preview' },
    { id: 'Updates', name: 'Updates' },
    ...StudioToolIds.map((id) => ({ id, name: findTool(id)?.name ?? StudioTools[id].label })),
  ];
}

const sidebarWidthField: FieldDefinition = {
  key: 'sidebarWidth',
  label: 'Sidebar width',
  kind: 'number',
  defaultValue: DEFAULT_PREFERENCES.sidebarWidth,
  min: 280,
  max: 620,
  step: 1,
};

const namesField: FieldDefinition = {
  key: 'names',
  label: 'Show tool names',
  kind: 'boolean',
  defaultValue: DEFAULT_PREFERENCES.names,
};

// The colour input only holds #rrggbb; any other stored colour text shows as the default.
function pickerValue(accent: string): string {
  return /^#[0-9a-f]{6}$/i.test(accent) ? accent : DEFAULT_PREFERENCES.accent;
}

// The settings dialog. Every change goes straight to the preferences, which the studio stores at
// once, so there is nothing to confirm.
export function SettingsDialog({
  preferences,
  onPreferences,
  onClose,
  updatesPage,
  toolPage,
}: SettingsDialogProps) {
  const [category, setCategory] = useState<Category>('Interface');
  const categories = settingsCategories();
  const current = categories.find((entry) => entry.id === category) ?? categories[0];

  const page = () => {
    switch (category) {
      case 'Interface':
        return (
          <>
            <div className="settings-row">
              <span className="settings-label">Accent color</span>
              <input
                type="color"
                aria-label="Accent color"
                value={pickerValue(preferences.accent)}
                onChange={(event) => onPreferences({ accent: event.target.value })}
              />
              <button
                type="button"
                onClick={() => onPreferences({ accent: DEFAULT_PREFERENCES.accent })}
              >
                Reset to default
              </button>
            </div>
            <OptionField
              field={sidebarWidthField}
              value={preferences.sidebarWidth}
              onChange={(value) => {
                if (typeof value === 'number') onPreferences({ sidebarWidth: value });
              }}
            />
            <OptionField
              field={namesField}
              value={preferences.names}
              onChange={(value) => onPreferences({ names: value === true })}
            />
          </>
        );
      case 'Preview':
        return <p>Preview and Apply use full resolution to preserve processing fidelity.</p>;
      case 'Updates':
        return updatesPage;
      default:
        return toolPage(category);
    }
  };

  return (
    <div className="dialog settings-dialog" role="dialog" aria-modal="true" aria-label="Settings">
      <DialogHeader title="Settings" onClose={onClose} focusClose />
      <div className="settings-body">
        <nav className="settings-categories" aria-label="Settings categories">
          {categories.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={entry.id === category ? 'active' : undefined}
              aria-current={entry.id === category ? 'true' : undefined}
              onClick={() => setCategory(entry.id)}
            >
              {entry.name}
            </button>
          ))}
        </nav>
        <section className="settings-content" aria-label={current.name}>
          <h3 className="settings-heading">{current.name}</h3>
          {page()}
        </section>
      </div>
      <footer className="dialog-footer">Changes are saved automatically.</footer>
    </div>
  );
}
