// The studio's icons, drawn as white outlines on a 24 × 24 box. Each is built into the main script
// as a data URL (the page's policy allows data: images), so no icon is a request of its own.
import arrowLeft from '../../assets/tool_icons/arrow_left.svg?inline';
import arrowRight from '../../assets/tool_icons/arrow_right.svg?inline';
import backgroundRemover from '../../assets/tool_icons/background_remover.svg?inline';
import colorAdjust from '../../assets/tool_icons/color_adjust.svg?inline';
import compressor from '../../assets/tool_icons/compressor.svg?inline';
import history from '../../assets/tool_icons/history.svg?inline';
import home from '../../assets/tool_icons/home.svg?inline';
import imageConverter from '../../assets/tool_icons/image_converter.svg?inline';
import meshOptimizer from '../../assets/tool_icons/mesh_optimizer.svg?inline';
import normalMap from '../../assets/tool_icons/normal_map.svg?inline';
import pin from '../../assets/tool_icons/pin.svg?inline';
import potResizer from '../../assets/tool_icons/pot_resizer.svg?inline';
import quantize from '../../assets/tool_icons/quantize.svg?inline';
import scalePot from '../../assets/tool_icons/scale_pot.svg?inline';
import seamlessTexture from '../../assets/tool_icons/seamless_texture.svg?inline';
import settings from '../../assets/tool_icons/settings.svg?inline';
import sidebarCollapse from '../../assets/tool_icons/sidebar_collapse.svg?inline';
import sidebarExpand from '../../assets/tool_icons/sidebar_expand.svg?inline';
import textureRipper from '../../assets/tool_icons/texture_ripper.svg?inline';

export const Icons = {
  arrow_left: arrowLeft,
  arrow_right: arrowRight,
  background_remover: backgroundRemover,
  color_adjust: colorAdjust,
  compressor: compressor,
  history: history,
  home: home,
  image_converter: imageConverter,
  mesh_optimizer: meshOptimizer,
  normal_map: normalMap,
  pin: pin,
  pot_resizer: potResizer,
  quantize: quantize,
  scale_pot: scalePot,
  seamless_texture: seamlessTexture,
  settings: settings,
  sidebar_collapse: sidebarCollapse,
  sidebar_expand: sidebarExpand,
  texture_ripper: textureRipper,
} as const;

export type IconName = keyof typeof Icons;
