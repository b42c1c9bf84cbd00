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

export interface FieldDefinition<Key extends string = string> {
  key: Key;
  label: string;
  kind: 'number' | 'select' | 'boolean';
  defaultValue: OptionValue;
  min?: number;
  max?: number;
  step?: number;
  choices?: Choice[];
}

interface ToolDefinition {
  id: ToolId;
  name: string;
  description: string;
  outputMode: 'none' | 'file' | 'directory';
  fields: readonly FieldDefinition[];
}

type Range = Pick<FieldDefinition, 'min' | 'max' | 'step'>;

// Each field keeps its key as a literal type, so a panel naming a key its tool lacks does not
// compile.
const num = <Key extends string>(
  key: Key,
  label: string,
  defaultValue: number,
  range: Range,
): FieldDefinition<Key> => ({ key, label, kind: 'number', defaultValue, ...range });

const flag = <Key extends string>(
  key: Key,
  label: string,
  defaultValue: boolean,
): FieldDefinition<Key> => ({ key, label, kind: 'boolean', defaultValue });

const select = <Key extends string>(
  key: Key,
  label: string,
  defaultValue: string | number,
  choices: Choice[],
): FieldDefinition<Key> => ({ key, label, kind: 'select', defaultValue, choices });

// Choices whose label is their value.
const plain = (...values: string[]): Choice[] => values.map((value) => ({ label: value, value }));

const definitions = {
  inspect: {
    id: 'inspect',
    name: 'Inspect',
    description: 'Lê dimensões, formato, alpha e tamanho codificado.',
    outputMode: 'none',
    fields: [],
  },
  pot: {
    id: 'pot',
    name: 'POT Resizer',
    description: 'Ajusta a imagem para dimensões power-of-two.',
    outputMode: 'file',
    fields: [
      select('strategy', 'Estratégia', 'up', [
        { label: 'Expandir', value: 'up' },
        { label: 'Mais próximo', value: 'nearest' },
        { label: 'Reduzir', value: 'down' },
      ]),
      select('max_size', 'Tamanho máximo', 0, [
        { label: 'Sem limite', value: 0 },
        ...[128, 256, 512, 1024, 2048, 4096].map((size) => ({ label: String(size), value: size })),
      ]),
    ],
  },
  'scale-pot': {
    id: 'scale-pot',
    name: 'Scale POT',
    description: 'Escala texturas POT mantendo o fluxo compatível com game assets.',
    outputMode: 'file',
    fields: [num('factor', 'Fator', 2, { min: 0.01, step: 0.25 })],
  },
  'normal-map': {
    id: 'normal-map',
    name: 'Normal Map',
    description: 'Gera normal map tangent-space a partir da textura.',
    outputMode: 'file',
    fields: [
      num('intensity', 'Intensidade', 5, { step: 0.25 }),
      num('blur', 'Blur', 1, { min: 0, step: 1 }),
      select(
        'height_source',
        'Fonte de altura',
        'luminance',
        plain('luminance', 'red', 'green', 'blue', 'alpha'),
      ),
      select('edge_mode', 'Bordas', 'clamp', plain('clamp', 'wrap')),
      flag('invert_x', 'Inverter X', false),
      flag('invert_y', 'Inverter Y', false),
    ],
  },
  compress: {
    id: 'compress',
    name: 'Compressor',
    description: 'Comprime imagens localmente com o backend nativo.',
    outputMode: 'file',
    fields: [
      num('quality', 'Qualidade', 0.8, { min: 0.01, max: 1, step: 0.01 }),
      select(
        'type',
        'Formato',
        'auto',
        plain('auto', 'webp_lossy', 'webp_lossless', 'jpg_lossy', 'png_lossless', 'keep'),
      ),
      flag('never_increase', 'Nunca aumentar o arquivo', true),
    ],
  },
  convert: {
    id: 'convert',
    name: 'Image Converter',
    description: 'Converte PNG, JPG, WebP, EXR e DDS.',
    outputMode: 'file',
    fields: [
      select(
        'format',
        'Formato',
        'png',
        ['png', 'jpg', 'webp', 'exr', 'dds'].map((value) => ({
          label: value.toUpperCase(),
          value,
        })),
      ),
      num('quality', 'Qualidade', 0.9, { min: 0.01, max: 1, step: 0.01 }),
      flag('webp_lossy', 'WebP lossy', false),
    ],
  },
  quantize: {
    id: 'quantize',
    name: 'Quantize',
    description: 'Reduz a paleta e aplica dithering opcional.',
    outputMode: 'file',
    fields: [
      select('algorithm', 'Algoritmo', 'wuquant', plain('wuquant', 'neuquant', 'rgbquant')),
      num('colors', 'Cores', 256, { min: 2, max: 256, step: 1 }),
      num('dither', 'Dither', 0, { min: 0, max: 8, step: 1 }),
      num('alpha_threshold', 'Alpha threshold', 0, { min: 0, max: 255, step: 1 }),
    ],
  },
  'color-adjust': {
    id: 'color-adjust',
    name: 'Color Adjust',
    description: 'Ajustes de brilho, contraste, saturação e temperatura.',
    outputMode: 'file',
    fields: [
      num('brightness', 'Brilho', 0, { min: -0.5, max: 0.5, step: 0.01 }),
      num('contrast', 'Contraste', 1, { min: 0.5, max: 1.75, step: 0.01 }),
      num('saturation', 'Saturação', 1, { min: 0, max: 2, step: 0.01 }),
      num('temperature', 'Temperatura', 0, { min: -0.5, max: 0.5, step: 0.01 }),
      num('sharpness', 'Nitidez', 0, { min: 0, max: 2, step: 0.05 }),
    ],
  },
  seamless: {
    id: 'seamless',
    name: 'Seamless Texture',
    description: 'Cria textura repetível com mistura controlável.',
    outputMode: 'file',
    fields: [
      num('blend_width_percent', 'Blend width (%)', 30, { min: 0, max: 100, step: 1 }),
      num('blend_strength', 'Blend strength', 1, { min: 0, max: 1, step: 0.01 }),
      select('curve', 'Curva', 'cosine', plain('cosine', 'smooth', 'linear')),
      select('axes', 'Eixos', 'both', plain('both', 'x', 'y')),
      num('seed', 'Seed', 1337, { step: 1 }),
      flag('auto_search', 'Busca automática', true),
    ],
  },
  'remove-background': {
    id: 'remove-background',
    name: 'Background Remover',
    description: 'Remove fundo localmente pelo modo Simple.',
    outputMode: 'file',
    fields: [
      num('tolerance', 'Tolerância', 0.1, { min: 0, max: 1, step: 0.01 }),
      num('edge_softness', 'Suavidade de borda', 1, { min: 0, step: 1 }),
      num('despill_strength', 'Despill', 0.65, { min: 0, max: 1, step: 0.01 }),
    ],
  },
  'material-maps': {
    id: 'material-maps',
    name: 'Material Maps',
    description: 'Gera albedo, normal, height, roughness, AO, metallic e ORM.',
    outputMode: 'directory',
    fields: [],
  },
  'texture-rip': {
    id: 'texture-rip',
    name: 'Texture Ripper',
    description: 'Retifica uma região de quatro cantos por transformação projetiva.',
    outputMode: 'file',
    fields: [select('sampling', 'Amostragem', 'bilinear', plain('nearest', 'bilinear'))],
  },
  'mesh-optimize': {
    id: 'mesh-optimize',
    name: 'Mesh Optimizer',
    description: 'Otimiza GLTF, GLB ou OBJ e produz GLB.',
    outputMode: 'file',
    fields: [
      num('simplify_ratio', 'Simplify ratio', 1, { min: 0.05, max: 1, step: 0.05 }),
      flag('keep_named_nodes', 'Preservar nós nomeados', true),
      flag('keep_named_materials', 'Preservar materiais nomeados', true),
      flag('keep_extras', 'Preservar extras', false),
      flag('quantize', 'Quantizar', true),
    ],
  },
} as const satisfies { [Id in ToolId]: ToolDefinition & { id: Id } };

// The catalogue in its own order.
const ToolCatalogue: readonly ToolDefinition[] = Object.values(definitions);

// The option keys of a tool's catalogue fields.
export type FieldKey<Id extends ToolId> = (typeof definitions)[Id]['fields'][number]['key'];

// Keys that only the option panels add, with the defaults the panels show. They travel with every
// run like the others; the page itself turns `removal_preset`, `size_mode`, `output_width` and
// `output_height` into the engine's own keys, and `preview_grid` only drives the tile preview.
const panelOnlyDefaults = {
  seamless: { texture_mode: 'auto', preview_grid: 3 },
  'color-adjust': { shadows: 0, highlights: 0, curve: 0 },
  'remove-background': { removal_preset: 'standard' },
  'texture-rip': { size_mode: 'auto', output_width: 512, output_height: 512 },
} satisfies Partial<Record<ToolId, Record<string, OptionValue>>>;

type PanelOnly = typeof panelOnlyDefaults;

// The keys of a tool's options that a panel may show: its catalogue fields and its panel-only keys.
export type OptionKey<Id extends ToolId> =
  | FieldKey<Id>
  | (Id extends keyof PanelOnly ? keyof PanelOnly[Id] & string : never);

interface RemovalValues {
  tolerance: number;
  edge_softness: number;
  despill_strength: number;
}

// The three removal values a background-removal preset stands for; an unknown preset is the
// standard one.
export function removalPresetValues(preset: unknown): RemovalValues {
  if (preset === 'soft') return { tolerance: 0.08, edge_softness: 2, despill_strength: 0.4 };
  if (preset === 'strong') return { tolerance: 0.2, edge_softness: 1, despill_strength: 0.8 };
  return { tolerance: 0.1, edge_softness: 1, despill_strength: 0.65 };
}

export function findTool(id: ToolId): ToolDefinition | undefined {
  return ToolCatalogue.find((tool) => tool.id === id);
}

// Every field of the tool at its catalogue default.
export function catalogueDefaults(tool: ToolDefinition | undefined): Record<string, OptionValue> {
  const values: Record<string, OptionValue> = {};
  for (const field of tool?.fields ?? []) values[field.key] = field.defaultValue;
  return values;
}

// A tool's options before any saved default or edit: its catalogue fields and the keys only its
// panel adds, each at its default.
export function toolDefaults(tool: ToolId): Record<string, OptionValue> {
  const panelOnly: Partial<Record<ToolId, Record<string, OptionValue>>> = panelOnlyDefaults;
  return { ...catalogueDefaults(findTool(tool)), ...panelOnly[tool] };
}
