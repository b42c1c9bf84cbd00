// The option panel of each tool: catalogue fields under the panel's own labels, selects and numbers
// of the panel's own, disclosures, presets and the panel's action buttons.
import { useState, type ReactNode } from 'react';
import {
  findTool,
  PanelOnlyDefaults,
  type Choice,
  type FieldDefinition,
  type OptionValue,
  type ToolId,
  type ToolOptionValues,
} from '../tools/catalogue';
import OptionField from './OptionField';
import './panels.css';

export interface ToolOptionsProps {
  tool: ToolId;
  options: ToolOptionValues;
  onChange(key: string, value: unknown): void;
  hasResult: boolean;
  disabled: boolean;
  onApply(): void;
  onMaterialMaps(): void;
  onSaveToHistory(): void;
  onSelectCorners(): void;
}

// The compressor's level buttons: the quality each one sets.
export const COMPRESSION_LEVELS: readonly { quality: number; label: string }[] = [
  { quality: 0.95, label: 'LOW  ·  HIGH QUALITY' },
  { quality: 0.8, label: 'MID  ·  BALANCED' },
  { quality: 0.5, label: 'HIGH  ·  SMALL SIZE' },
];

// A preset button sets its keys one at a time, in order.
interface Preset {
  label: string;
  values: [string, OptionValue][];
}

const COLOR_PRESETS: Preset[] = [
  { label: 'Neutral', values: [['saturation', 1], ['temperature', 0]] },
  { label: 'Vivid', values: [['saturation', 1.3], ['temperature', 0]] },
  { label: 'Warm', values: [['saturation', 1], ['temperature', 0.15]] },
];

const SEAMLESS_PRESETS: Preset[] = [
  { label: 'SOFT', values: [['blend_width_percent', 20], ['blend_strength', 0.5]] },
  { label: 'BALANCED', values: [['blend_width_percent', 30], ['blend_strength', 1]] },
  { label: 'STRONG', values: [['blend_width_percent', 45], ['blend_strength', 1]] },
];

const MESH_PRESET_ROWS: Preset[][] = [
  [
    { label: '100% · OPTIMIZE', values: [['simplify_ratio', 1]] },
    { label: '75% · LIGHT', values: [['simplify_ratio', 0.75]] },
  ],
  [
    { label: '50% · MEDIUM', values: [['simplify_ratio', 0.5]] },
    { label: '25% · STRONG', values: [['simplify_ratio', 0.25]] },
  ],
];

const DITHER_LABELS = [
  'Nearest',
  'Floyd-Steinberg',
  'False Floyd-Steinberg',
  'Stucki',
  'Atkinson',
  'Jarvis',
  'Burkes',
  'Sierra',
  'Sierra Lite',
];

const POT_SIZES: Choice[] = [128, 256, 512, 1024, 2048, 4096].map((size) => ({
  value: size,
  label: String(size),
}));

const PNG_OUTPUT_NOTE = ' · lossless · alpha preserved';

// The disclosure that starts open; every other starts closed.
const INITIALLY_OPEN: ReadonlySet<string> = new Set(['removal']);

const choices = (...pairs: [string | number, string][]): Choice[] =>
  pairs.map(([value, label]) => ({ value, label }));

export default function ToolOptions(props: ToolOptionsProps) {
  // A new tool gets a fresh panel: disclosures back to their first state, number boxes unedited.
  return <ToolPanel key={props.tool} {...props} />;
}

function ToolPanel({
  tool,
  options,
  onChange,
  hasResult,
  disabled,
  onApply,
  onMaterialMaps,
  onSaveToHistory,
  onSelectCorners,
}: ToolOptionsProps) {
  const [open, setOpen] = useState<ReadonlySet<string>>(INITIALLY_OPEN);
  const definition = findTool(tool);
  const panelDefaults = PanelOnlyDefaults[tool] ?? {};

  const current = (key: string, fallback: unknown): unknown =>
    options[key] === undefined ? fallback : options[key];

  const bind = (field: FieldDefinition, fallback: unknown = field.defaultValue) => (
    <OptionField
      key={field.key}
      field={field}
      value={current(field.key, fallback)}
      onChange={(value) => onChange(field.key, value)}
    />
  );

  // A catalogue field under the panel's label, with optional other bounds.
  const field = (key: string, label: string, overrides: Partial<FieldDefinition> = {}) => {
    const base = definition?.fields.find((candidate) => candidate.key === key);
    return base ? bind({ ...base, label, ...overrides }) : null;
  };

  const select = (key: string, label: string, list: Choice[], fallback: OptionValue) =>
    bind({ key, label, kind: 'select', defaultValue: fallback, choices: list });

  const number = (
    key: string,
    label: string,
    fallback: number,
    min: number,
    max: number,
    step = 0.01,
  ) => bind({ key, label, kind: 'number', defaultValue: fallback, min, max, step });

  const disclosure = (id: string, title: string, content: ReactNode) => {
    const isOpen = open.has(id);
    const toggle = () =>
      setOpen((previous) => {
        const next = new Set(previous);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      });
    return (
      <div className="disclosure-group" key={id}>
        <button
          type="button"
          className="disclosure"
          aria-expanded={isOpen}
          aria-controls={isOpen ? `disclosure-${id}` : undefined}
          onClick={toggle}
        >
          <span>{title}</span>
          <span className="disclosure-sign">{` ${isOpen ? '−' : '+'}`}</span>
        </button>
        {isOpen && (
          <div className="option-section" id={`disclosure-${id}`}>
            {content}
          </div>
        )}
      </div>
    );
  };

  const presetRow = (presets: Preset[], key?: number) => (
    <div className="preset-row" key={key}>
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

  const saveToHistory = (
    <button
      type="button"
      className="save-history"
      disabled={!hasResult}
      onClick={onSaveToHistory}
    >
      SAVE RESULT TO HISTORY
    </button>
  );

  const applyButton = (
    <button type="button" className="apply-panel" disabled={disabled} onClick={onApply}>
      APPLY
    </button>
  );

  const heading = (text: string) => <h2 className="panel-title">{text}</h2>;
  const section = (title: string, content: ReactNode) => (
    <section className="panel-section">
      <h3 className="section-title">{title}</h3>
      {content}
    </section>
  );
  const note = (text: string) => <p className="panel-note">{text}</p>;

  let body: ReactNode;
  switch (tool) {
    case 'pot':
      body = (
        <>
          {heading('OPTIONS')}
          {select(
            'strategy',
            'TARGET SIZE',
            choices(['up', 'Round up'], ['nearest', 'Nearest'], ['down', 'Round down']),
            'up',
          )}
          {select(
            'max_size',
            'MAX DIMENSION',
            [{ value: 0, label: 'Auto' }, ...POT_SIZES],
            0,
          )}
          {disclosure(
            'advanced',
            'ADVANCED OPTIONS',
            note('Aspect ratio is preserved. Extra space is padded transparently.'),
          )}
        </>
      );
      break;
    case 'scale-pot':
      body = (
        <>
          {heading('OPTIONS')}
          {select(
            'factor',
            'SCALE FACTOR',
            choices(
              [0.5, '÷ 2 — half size'],
              [2, '× 2 — double size'],
              [4, '× 4 — quadruple size'],
            ),
            2,
          )}
        </>
      );
      break;
    case 'compress': {
      const quality = Number(current('quality', 0.8));
      body = (
        <>
          {heading('OPTIONS')}
          <div className="level-group">
            <p className="section-title">COMPRESSION LEVEL</p>
            <div className="level-buttons">
              {COMPRESSION_LEVELS.map((level) => {
                const active = level.quality === quality;
                return (
                  <button
                    type="button"
                    key={level.quality}
                    className={active ? 'level active' : 'level'}
                    aria-pressed={active}
                    onClick={() => onChange('quality', level.quality)}
                  >
                    {level.label}
                  </button>
                );
              })}
            </div>
          </div>
          {select(
            'type',
            'OUTPUT FORMAT',
            choices(
              ['auto', 'AUTO — choose the smallest encoding'],
              ['webp_lossy', 'WEBP — lossy'],
              ['webp_lossless', 'WEBP — lossless'],
              ['jpg_lossy', 'JPEG — lossy'],
              ['png_lossless', 'PNG — lossless'],
              ['keep', 'KEEP — original encoding'],
            ),
            'auto',
          )}
        </>
      );
      break;
    }
    case 'quantize':
      body = (
        <>
          {heading('OPTIONS')}
          {select(
            'algorithm',
            'ALGORITHM',
            choices(
              ['wuquant', 'Xiaolin Wu (variance-cut)'],
              ['neuquant', 'NeuQuant (neural network)'],
              ['rgbquant', 'RGBQuant'],
            ),
            'wuquant',
          )}
          {field('colors', 'COLORS')}
          {saveToHistory}
          {disclosure(
            'advanced',
            'ADVANCED OPTIONS',
            <>
              {select(
                'dither',
                'DITHER',
                DITHER_LABELS.map((label, value) => ({ label, value })),
                0,
              )}
              {field('alpha_threshold', 'ALPHA THRESHOLD')}
            </>,
          )}
        </>
      );
      break;
    case 'normal-map':
      body = (
        <>
          {heading('OPTIONS')}
          {field('intensity', 'INTENSITY', { min: 0, max: 25, step: 0.1 })}
          {field('blur', 'BLUR / SMOOTH', { min: 0, max: 5 })}
          {saveToHistory}
          <details className="secondary-options">
            <summary>Material maps</summary>
            {field('height_source', 'HEIGHT SOURCE')}
            {field('edge_mode', 'EDGE MODE')}
            {field('invert_x', 'Invert X')}
            {field('invert_y', 'Invert Y')}
            <button
              type="button"
              className="material-maps"
              disabled={disabled}
              onClick={onMaterialMaps}
            >
              GENERATE MATERIAL MAPS
            </button>
          </details>
        </>
      );
      break;
    case 'color-adjust':
      body = (
        <>
          {disclosure('presets', 'Presets', presetRow(COLOR_PRESETS))}
          {section(
            'TONE',
            <>
              {field('brightness', 'BRIGHTNESS')}
              {field('contrast', 'CONTRAST')}
              {field('saturation', 'SATURATION')}
            </>,
          )}
          {disclosure(
            'tone',
            'Tone',
            <>
              {number('shadows', 'SHADOWS', 0, -0.5, 0.5)}
              {number('highlights', 'HIGHLIGHTS', 0, -0.5, 0.5)}
              {number('curve', 'CURVE', 0, -1, 1)}
            </>,
          )}
          {disclosure('color', 'Color', field('temperature', 'TEMPERATURE'))}
          {disclosure('detail', 'Detail', field('sharpness', 'SHARPNESS'))}
        </>
      );
      break;
    case 'seamless':
      body = (
        <>
          {heading('PRESETS')}
          {presetRow(SEAMLESS_PRESETS)}
          {select(
            'axes',
            'SEAM AXES',
            choices(
              ['both', 'BOTH AXES — left/right + top/bottom'],
              ['x', 'HORIZONTAL — left/right'],
              ['y', 'VERTICAL — top/bottom'],
            ),
            'both',
          )}
          {select(
            'texture_mode',
            'TEXTURE TYPE',
            choices(
              ['auto', 'AUTO — detect organic vs structured'],
              ['organic', 'ORGANIC'],
              ['structured', 'STRUCTURED'],
            ),
            panelDefaults.texture_mode ?? 'auto',
          )}
          {disclosure(
            'advanced',
            'Advanced options',
            <>
              {field('blend_width_percent', 'BLEND WIDTH (%)')}
              {field('blend_strength', 'BLEND STRENGTH')}
              {field('curve', 'BLEND CURVE')}
              {field('seed', 'SEED')}
              {field('auto_search', 'Automatic search')}
            </>,
          )}
          {select(
            'preview_grid',
            'TILE PREVIEW GRID',
            choices([1, '1 × 1'], [2, '2 × 2'], [3, '3 × 3']),
            panelDefaults.preview_grid ?? 3,
          )}
        </>
      );
      break;
    case 'remove-background':
      body = (
        <>
          {heading('OPTIONS')}
          {select(
            'removal_preset',
            'REMOVAL PRESET',
            choices(['standard', 'STANDARD'], ['soft', 'SOFT EDGES'], ['strong', 'STRONG']),
            panelDefaults.removal_preset ?? 'standard',
          )}
          {note('SIMPLE BACKGROUND EDGE CONTROLS')}
          {disclosure(
            'removal',
            'Removal controls',
            <>
              {field('tolerance', 'BACKGROUND TOLERANCE')}
              {field('edge_softness', 'EDGE SOFTNESS', { max: 4 })}
              {field('despill_strength', 'EDGE DESPILL')}
            </>,
          )}
          {applyButton}
          {note('Select an image, then remove its background using Simple removal.')}
        </>
      );
      break;
    case 'convert': {
      const format = String(current('format', 'png'));
      body = (
        <>
          {heading('OUTPUT OPTIONS')}
          {select(
            'format',
            'FORMAT',
            choices(
              ['png', 'PNG — lossless / alpha'],
              ['jpg', 'JPEG — lossy / no alpha'],
              ['webp', 'WEBP'],
              ['exr', 'EXR — HDR'],
              ['dds', 'DDS — texture'],
            ),
            'png',
          )}
          {(format === 'jpg' || format === 'webp') && field('quality', 'QUALITY')}
          {note(`Output: ${format.toUpperCase()}${format === 'png' ? PNG_OUTPUT_NOTE : ''}`)}
          {note('Ready — choose an image to convert.')}
        </>
      );
      break;
    }
    case 'texture-rip': {
      const sizeMode = current('size_mode', panelDefaults.size_mode ?? 'auto');
      body = (
        <>
          {heading('RECTIFIED OUTPUT')}
          {note('No valid output')}
          {section(
            'SELECTION',
            <button
              type="button"
              className="select-corners"
              disabled={disabled}
              onClick={onSelectCorners}
            >
              SELECT FOUR CORNERS
            </button>,
          )}
          {select(
            'size_mode',
            'OUTPUT SIZE',
            choices(['auto', 'AUTO — estimate from opposite edges'], ['custom', 'CUSTOM']),
            panelDefaults.size_mode ?? 'auto',
          )}
          {sizeMode === 'custom' && (
            <>
              {number('output_width', 'WIDTH', 512, 1, 8192, 1)}
              {number('output_height', 'HEIGHT', 512, 1, 8192, 1)}
            </>
          )}
          {field('sampling', 'SAMPLING')}
        </>
      );
      break;
    }
    case 'mesh-optimize':
      body = (
        <>
          {heading('GEOMETRY SIMPLIFICATION')}
          {field('simplify_ratio', 'TARGET TRIANGLE RATIO')}
          {MESH_PRESET_ROWS.map((row, index) => presetRow(row, index))}
          {applyButton}
        </>
      );
      break;
    default:
      body = heading('OPTIONS');
  }

  return <div className="tool-options">{body}</div>;
}
