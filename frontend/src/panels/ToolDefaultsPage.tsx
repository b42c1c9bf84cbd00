// A tool's page in the settings: the option values new sessions of the tool start from.
import {
  catalogueDefaults,
  findTool,
  type ToolId,
  type ToolOptionValues,
} from '../tools/catalogue';
import OptionField from './OptionField';
import './panels.css';

interface ToolDefaultsPageProps {
  tool: ToolId;
  saved: ToolOptionValues | undefined;
  onSave(values: ToolOptionValues): void;
}

export default function ToolDefaultsPage({ tool, saved, onSave }: ToolDefaultsPageProps) {
  const definition = findTool(tool);
  const fields = definition?.fields ?? [];
  const defaults = catalogueDefaults(definition);

  // Every field's catalogue default overlaid by the saved value; keys of no field stay out.
  const shown: ToolOptionValues = {};
  for (const field of fields) {
    const value = saved?.[field.key];
    shown[field.key] = value === undefined ? defaults[field.key] : value;
  }

  return (
    <div className="tool-defaults" key={tool}>
      <p className="panel-note">Defaults for new tool sessions</p>
      {fields.map((field) => (
        <OptionField
          key={field.key}
          field={field}
          value={shown[field.key]}
          onChange={(value) => onSave({ ...shown, [field.key]: value })}
        />
      ))}
      <button type="button" className="reset-defaults" onClick={() => onSave(defaults)}>
        Reset to default
      </button>
    </div>
  );
}
