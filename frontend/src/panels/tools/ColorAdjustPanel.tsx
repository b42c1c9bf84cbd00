import {
  Disclosure,
  PanelSection,
  panelControls,
  PresetRow,
  type Preset,
  type ToolPanelProps,
} from '../parts';

const PRESETS: Preset<'color-adjust'>[] = [
  { label: 'Neutral', values: [['saturation', 1], ['temperature', 0]] },
  { label: 'Vivid', values: [['saturation', 1.3], ['temperature', 0]] },
  { label: 'Warm', values: [['saturation', 1], ['temperature', 0.15]] },
];

// No heading: the presets come first.
export default function ColorAdjustPanel(props: ToolPanelProps) {
  const { field, number } = panelControls('color-adjust', props);
  return (
    <>
      <Disclosure id="presets" title="Presets">
        <PresetRow presets={PRESETS} onChange={props.onChange} />
      </Disclosure>
      <PanelSection title="TONE">
        {field('brightness', 'BRIGHTNESS')}
        {field('contrast', 'CONTRAST')}
        {field('saturation', 'SATURATION')}
      </PanelSection>
      <Disclosure id="tone" title="Tone">
        {number('shadows', 'SHADOWS', -0.5, 0.5)}
        {number('highlights', 'HIGHLIGHTS', -0.5, 0.5)}
        {number('curve', 'CURVE', -1, 1)}
      </Disclosure>
      <Disclosure id="color" title="Color">
        {field('temperature', 'TEMPERATURE')}
      </Disclosure>
      <Disclosure id="detail" title="Detail">
        {field('sharpness', 'SHARPNESS')}
      </Disclosure>
    </>
  );
}
