import {
  ApplyButton,
  PanelHeading,
  panelControls,
  PresetRow,
  type Preset,
  type ToolPanelProps,
} from '../parts';

const PRESET_ROWS: Preset<'mesh-optimize'>[][] = [
  [
    { label: '100% · OPTIMIZE', values: [['simplify_ratio', 1]] },
    { label: '75% · LIGHT', values: [['simplify_ratio', 0.75]] },
  ],
  [
    { label: '50% · MEDIUM', values: [['simplify_ratio', 0.5]] },
    { label: '25% · STRONG', values: [['simplify_ratio', 0.25]] },
  ],
];

// The keep flags and `quantize` are set only on the settings page.
export default function MeshOptimizePanel(props: ToolPanelProps) {
  const { field } = panelControls('mesh-optimize', props);
  return (
    <>
      <PanelHeading>GEOMETRY SIMPLIFICATION</PanelHeading>
      {field('simplify_ratio', 'TARGET TRIANGLE RATIO')}
      {PRESET_ROWS.map((row, index) => (
        <PresetRow key={index} presets={row} onChange={props.onChange} />
      ))}
      <ApplyButton {...props} />
    </>
  );
}
