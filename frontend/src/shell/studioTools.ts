// The tools the dashboard and the studio's sidebar offer, in the order they show them. The
// settings dialog follows this order for its tool pages.
import type { ToolId } from '../tools/catalogue';
import type { IconName } from './icons';

export interface StudioTool {
  id: ToolId;
  label: string;
  icon: IconName;
}

export const StudioToolList: readonly StudioTool[] = [
  { id: 'pot', label: 'POT RESIZER', icon: 'pot_resizer' },
  { id: 'compress', label: 'COMPRESSOR', icon: 'compressor' },
  { id: 'quantize', label: 'QUANTIZE', icon: 'quantize' },
  { id: 'scale-pot', label: 'SCALE POT', icon: 'scale_pot' },
  { id: 'normal-map', label: 'NORMAL MAP', icon: 'normal_map' },
  { id: 'seamless', label: 'SEAMLESS', icon: 'seamless_texture' },
  { id: 'texture-rip', label: 'TEXTURE RIPPER', icon: 'texture_ripper' },
  { id: 'color-adjust', label: 'COLOR ADJUST', icon: 'color_adjust' },
  { id: 'remove-background', label: 'BGREMOVER', icon: 'background_remover' },
  { id: 'convert', label: 'CONVERTER', icon: 'image_converter' },
  { id: 'mesh-optimize', label: 'MESH OPTIMIZER', icon: 'mesh_optimizer' },
];
