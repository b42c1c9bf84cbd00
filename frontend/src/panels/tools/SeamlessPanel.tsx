import {
  choices,
  Disclosure,
  PanelHeading,
  panelControls,
  PresetRow,
  type Preset,
  type ToolPanelProps,
} from '../parts';

const PRESETS: Preset<'seamless'>[] = [
  { label: 'SOFT', values: [['blend_width_percent', 20], ['blend_strength', 0.5]] },
  { label: 'BALANCED', values: [['blend_width_percent', 30], ['blend_strength', 1]] },
  { label: 'STRONG', values: [['blend_width_percent', 45], ['blend_strength', 1]] },
];

export default function SeamlessPanel(props: ToolPanelProps) {
  const { field, select } = panelControls('seamless', props);
  return (
    <>
      <PanelHeading>PRESETS</PanelHeading>
      <PresetRow presets={PRESETS} onChange={props.onChange} />
      {select(
        'axes',
        'SEAM AXES',
        choices(
          ['both', 'BOTH AXES — left/right + top/bottom'],
          ['x', 'HORIZONTAL — left/right'],
          ['y', 'VERTICAL — top/bottom'],
        ),
      )}
      {select(
        'texture_mode',
        'TEXTURE TYPE',
        choices(
          ['auto', 'AUTO — detect organic vs structured'],
          ['organic', 'ORGANIC'],
          ['structured', 'STRUCTURED'],
        ),
      )}
      <Disclosure id="advanced" title="Advanced options">
        {field('blend_width_percent', 'BLEND WIDTH (%)')}
        {field('blend_strength', 'BLEND STRENGTH')}
        {field('curve', 'BLEND CURVE')}
        {field('seed', 'SEED')}
        {field('auto_search', 'Automatic search')}
      </Disclosure>
      {select(
        'preview_grid',
        'TILE PREVIEW GRID',
        choices([1, '1 × 1'], [2, '2 × 2'], [3, '3 × 3']),
      )}
    </>
  );
}
