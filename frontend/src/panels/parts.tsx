// The pieces every tool's option panel is built from: its controls bound to the tool's options,
// headings, notes, sections, disclosures, preset rows and the panels' own action buttons.
import { useState, type ReactNode } from 'react';
import {
  findTool,
  toolDefaults,
  type Choice,
  type FieldDefinition,
  type FieldKey,
  type OptionKey,
  type OptionValue,
  type ToolId,
  type ToolOptionValues,
} from '../tools/catalogue';
import OptionField from './OptionField';
import './panels.css';

// What the options column gives the selected tool's panel.
export interface ToolPanelProps {
  options: ToolOptionValues;
  onChange(key: string, value: unknown): void;
  hasResult: boolean; // the active file has a result
  disabled: boolean; // processing is not possible
  onApply(): void;
  onMaterialMaps(): void;
  onSaveToHistory(): void;
  onSelectCorners(): void;
}

type Bounds = Pick<FieldDefinition, 'min' | 'max' | 'step'>;

// Choices from [value, label] pairs.
export const choices = (...pairs: [string | number, string][]): Choice[] =>
  pairs.map(([value, label]) => ({ value, label }));

// The controls of one tool's panel, bound to its options. Each shows the option's value, or the
// option's default when the options lack the key; a key the tool does not have is a type error.
export function panelControls<Id extends ToolId>(tool: Id, { options, onChange }: ToolPanelProps) {
  const definition = findTool(tool);
  const defaults = toolDefaults(tool);
  const value = (key: OptionKey<Id>): unknown =>
    options[key] === undefined ? defaults[key] : options[key];
  const bind = (field: FieldDefinition<OptionKey<Id>>) => (
    <OptionField
      key={field.key}
      field={field}
      value={value(field.key)}
      onChange={(next) => onChange(field.key, next)}
    />
  );
  return {
    value,
    // A catalogue field under the panel's label, with optional other bounds.
    field(key: FieldKey<Id>, label: string, bounds: Bounds = {}) {
      const base = definition?.fields.find((candidate) => candidate.key === key);
      return base ? bind({ ...base, key, label, ...bounds }) : null;
    },
    // A drop-down of the panel's own choices.
    select(key: OptionKey<Id>, label: string, list: Choice[]) {
      return bind({ key, label, kind: 'select', defaultValue: defaults[key], choices: list });
    },
    // A number box of the panel's own, with its slider.
    number(key: OptionKey<Id>, label: string, min: number, max: number, step = 0.01) {
      return bind({ key, label, kind: 'number', defaultValue: defaults[key], min, max, step });
    },
  };
}

export function PanelHeading({ children }: { children: ReactNode }) {
  return <h2 className="panel-title">{children}</h2>;
}

export function PanelNote({ children }: { children: ReactNode }) {
  return <p className="panel-note">{children}</p>;
}

export function PanelSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="panel-section">
      <h3 className="section-title">{title}</h3>
      {children}
    </section>
  );
}

interface DisclosureProps {
  id: string;
  title: string;
  initiallyOpen?: boolean; // only the background remover's controls start open
  children: ReactNode;
}

// A titled block shown or hidden by its button. A panel of another tool starts afresh, so the
// open state is forgotten when the tool changes.
export function Disclosure({ id, title, initiallyOpen = false, children }: DisclosureProps) {
  const [open, setOpen] = useState(initiallyOpen);
  return (
    <div className="disclosure-group">
      <button
        type="button"
        className="disclosure"
        aria-expanded={open}
        aria-controls={open ? `disclosure-${id}` : undefined}
        onClick={() => setOpen((previous) => !previous)}
      >
        <span>{title}</span>
        <span className="disclosure-sign">{` ${open ? '−' : '+'}`}</span>
      </button>
      {open && (
        <div className="option-section" id={`disclosure-${id}`}>
          {children}
        </div>
      )}
    </div>
  );
}

// A preset button sets its keys one at a time, in order, so each marks the workspace pending.
export interface Preset<Id extends ToolId> {
  label: string;
  values: [OptionKey<Id>, OptionValue][];
}

export function PresetRow<Id extends ToolId>({
  presets,
  onChange,
}: {
  presets: readonly Preset<Id>[];
  onChange: ToolPanelProps['onChange'];
}) {
  return (
    <div className="preset-row">
      {presets.map((preset) => (
        <button
          type="button"
          key={preset.label}
          onClick={() => preset.values.forEach(([name, value]) => onChange(name, value))}
        >
          {preset.label}
        </button>
      ))}
    </div>
  );
}

export function SaveToHistoryButton({ hasResult, onSaveToHistory }: ToolPanelProps) {
  return (
    <button type="button" className="save-history" disabled={!hasResult} onClick={onSaveToHistory}>
      SAVE RESULT TO HISTORY
    </button>
  );
}

interface ActionProps {
  className: string;
  disabled: boolean; // processing is not possible
  onClick(): void;
  children: ReactNode;
}

// A button of the panel that starts processing, or prepares it.
export function PanelAction({ className, disabled, onClick, children }: ActionProps) {
  return (
    <button type="button" className={className} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

// The panel's own APPLY, the same as the workspace's.
export function ApplyButton({ disabled, onApply }: ToolPanelProps) {
  return (
    <PanelAction className="apply-panel" disabled={disabled} onClick={onApply}>
      APPLY
    </PanelAction>
  );
}
