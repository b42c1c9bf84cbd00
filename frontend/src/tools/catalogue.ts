// What the studio knows about the engine's tools: every tool with its option fields, defaults and
// ranges, as one table that the option panels, the settings' tool pages and the runs read.

export type ToolId =
  | 'inspect'
  | 'pot'
  | 'scale-pot'
  | 'normal-map'
  | 'compress'
  | 'convert'
  | 'quantize'
  | 'color-adjust'
  | 'seamless'
  | 'remove-background'
  | 'material-maps'
  | 'texture-rip'
  | 'mesh-optimize';

export type OptionValue = string | number | boolean;
// A tool's options as they travel with a run: catalogue keys, panel-only keys, anything stored.
export type ToolOptionValues = Record<string, unknown>;

export interface Choice {
  label: string;
  value: string | number;
}

export interface FieldDefinition {
  key: string;
  label: string;
  kind: 'number' | 'select' | 'boolean';
  defaultValue: OptionValue;
  min?: number;
  max?: number;
  step?: number;
  choices?: Choice[];
}

export interface ToolDefinition {
  id: ToolId;
  name: string;
  description: string;
  outputMode: 'none' | 'file' | 'directory';
  fields: FieldDefinition[];
}

// FILLED IN BY THE CATALOGUE WORK: the 13 tools in catalogue order with their 39 fields.
export const ToolCatalogue: readonly ToolDefinition[] = [];

// Keys that only the option panels add, with the defaults the panels show.
export const PanelOnlyDefaults: Partial<Record<ToolId, Record<string, OptionValue>>> = {};

export function findTool(id: ToolId): ToolDefinition | undefined {
  return ToolCatalogue.find((tool) => tool.id === id);
}

// Every field of the tool at its catalogue default.
export function catalogueDefaults(tool: ToolDefinition | undefined): Record<string, OptionValue> {
  const values: Record<string, OptionValue> = {};
  for (const field of tool?.fields ?? []) values[field.key] = field.defaultValue;
  return values;
}
