// The tools the studio offers, one record each: how the sidebar and the dashboard show it, what it
// takes, its option panel and what a run adds to its options. The record's order is the order the
// dashboard, the sidebar and the settings' tool pages show. Adding a tool is one panel file and one
// row here; a tool without a row, or a row without a panel, does not compile.
import type { ComponentType } from 'react';
import type { ToolPanelProps } from '../panels/parts';
import ColorAdjustPanel from '../panels/tools/ColorAdjustPanel';
import CompressPanel from '../panels/tools/CompressPanel';
import ConvertPanel from '../panels/tools/ConvertPanel';
import MeshOptimizePanel from '../panels/tools/MeshOptimizePanel';
import NormalMapPanel from '../panels/tools/NormalMapPanel';
import PotPanel from '../panels/tools/PotPanel';
import QuantizePanel from '../panels/tools/QuantizePanel';
import RemoveBackgroundPanel from '../panels/tools/RemoveBackgroundPanel';
import ScalePotPanel from '../panels/tools/ScalePotPanel';
import SeamlessPanel from '../panels/tools/SeamlessPanel';
import TextureRipPanel from '../panels/tools/TextureRipPanel';
import type { IconName } from '../shell/icons';
import type { ToolId, ToolOptionValues } from './catalogue';

// The engine's tools that the studio does not list: "inspect" has no use here, and material maps
// are made from the Normal Map panel.
export type StudioToolId = Exclude<ToolId, 'inspect' | 'material-maps'>;

type InputKind = 'image' | 'mesh';

// What a run knows besides the options.
interface RunContext {
  quadPoints: readonly [number, number][]; // the texture-rip corners clicked, in image pixels
}

export interface StudioTool {
  label: string;
  icon: IconName;
  input: InputKind;
  multiple: boolean; // loads several files and runs each of them
  localNote: boolean; // the options column says that all processing is local
  // The material-map tabs and the 2D / 3D switch over the workspace; the result is also the 3D
  // view's normal texture.
  normalView: boolean;
  // The grid of the tile preview over the result; none below 2.
  tileGrid?(options: ToolOptionValues): number;
  Panel: ComponentType<ToolPanelProps>;
  // Keys a run adds to the options, which the engine reads in place of panel-only ones.
  request?(options: ToolOptionValues, run: RunContext): ToolOptionValues;
}

// Most tools take one image and say nothing more.
const IMAGE_TOOL = {
  input: 'image',
  multiple: false,
  localNote: false,
  normalView: false,
} as const;

export const StudioTools: Record<StudioToolId, StudioTool> = {
  pot: {
    ...IMAGE_TOOL,
    label: 'POT RESIZER',
    icon: 'pot_resizer',
    localNote: true,
    Panel: PotPanel,
  },
  compress: {
    ...IMAGE_TOOL,
    label: 'COMPRESSOR',
    icon: 'compressor',
    multiple: true,
    localNote: true,
    Panel: CompressPanel,
  },
  quantize: {
    ...IMAGE_TOOL,
    label: 'QUANTIZE',
    icon: 'quantize',
    localNote: true,
    Panel: QuantizePanel,
  },
  'scale-pot': {
    ...IMAGE_TOOL,
    label: 'SCALE POT',
    icon: 'scale_pot',
    localNote: true,
    Panel: ScalePotPanel,
  },
  'normal-map': {
    ...IMAGE_TOOL,
    label: 'NORMAL MAP',
    icon: 'normal_map',
    localNote: true,
    normalView: true,
    Panel: NormalMapPanel,
  },
  seamless: {
    ...IMAGE_TOOL,
    label: 'SEAMLESS',
    icon: 'seamless_texture',
    tileGrid: previewGrid,
    Panel: SeamlessPanel,
  },
  'texture-rip': {
    ...IMAGE_TOOL,
    label: 'TEXTURE RIPPER',
    icon: 'texture_ripper',
    Panel: TextureRipPanel,
    request: textureRipRequest,
  },
  'color-adjust': {
    ...IMAGE_TOOL,
    label: 'COLOR ADJUST',
    icon: 'color_adjust',
    Panel: ColorAdjustPanel,
  },
  'remove-background': {
    ...IMAGE_TOOL,
    label: 'BGREMOVER',
    icon: 'background_remover',
    Panel: RemoveBackgroundPanel,
    request: () => ({ mode: 'simple' }), // the engine's only mode here
  },
  convert: { ...IMAGE_TOOL, label: 'CONVERTER', icon: 'image_converter', Panel: ConvertPanel },
  'mesh-optimize': {
    ...IMAGE_TOOL,
    input: 'mesh',
    label: 'MESH OPTIMIZER',
    icon: 'mesh_optimizer',
    Panel: MeshOptimizePanel,
  },
};

// The studio's tools in the order they are shown.
export const StudioToolIds = Object.keys(StudioTools) as StudioToolId[];

export function studioTool(id: StudioToolId): StudioTool {
  return StudioTools[id];
}

export function isStudioTool(id: unknown): id is StudioToolId {
  return typeof id === 'string' && Object.hasOwn(StudioTools, id);
}

// The extensions the open dialog offers for each kind of input.
export const INPUT_EXTENSIONS: Record<InputKind, string[]> = {
  image: ['png', 'jpg', 'jpeg', 'webp', 'tga', 'svg'],
  mesh: ['gltf', 'glb', 'obj'],
};

// The options one run sends: the tool's options and the keys its run adds.
export function requestOptions(
  tool: StudioToolId,
  options: ToolOptionValues,
  run: RunContext,
): ToolOptionValues {
  const extra = studioTool(tool).request?.(options, run);
  return extra ? { ...options, ...extra } : { ...options };
}

// The tile preview's grid: the option when it is a number, else 3.
function previewGrid(options: ToolOptionValues): number {
  const grid = Number(options.preview_grid ?? 3);
  return Number.isFinite(grid) ? grid : 3;
}

// The corners, only when all four are set, and the custom output size (512 for a side not set).
function textureRipRequest(options: ToolOptionValues, { quadPoints }: RunContext) {
  const sent: ToolOptionValues = {};
  if (quadPoints.length === 4) sent.quad = quadPoints.map(([x, y]) => [x, y]);
  if (options.size_mode === 'custom') {
    sent.output_size = [sizeValue(options.output_width), sizeValue(options.output_height)];
  }
  return sent;
}

function sizeValue(value: unknown): number {
  const number = typeof value === 'number' ? value : Number(value);
  return value === undefined || value === null || value === '' || !Number.isFinite(number)
    ? 512
    : number;
}
