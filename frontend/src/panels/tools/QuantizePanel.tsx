import {
  choices,
  Disclosure,
  PanelHeading,
  panelControls,
  SaveToHistoryButton,
  type ToolPanelProps,
} from '../parts';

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

export default function QuantizePanel(props: ToolPanelProps) {
  const { field, select } = panelControls('quantize', props);
  return (
    <>
      <PanelHeading>OPTIONS</PanelHeading>
      {select(
        'algorithm',
        'ALGORITHM',
        choices(
          ['wuquant', 'Xiaolin Wu (variance-cut)'],
          ['neuquant', 'NeuQuant (neural network)'],
          ['rgbquant', 'RGBQuant'],
        ),
      )}
      {field('colors', 'COLORS')}
      <SaveToHistoryButton {...props} />
      <Disclosure id="advanced" title="ADVANCED OPTIONS">
        {select(
          'dither',
          'DITHER',
          DITHER_LABELS.map((label, value) => ({ label, value })),
        )}
        {field('alpha_threshold', 'ALPHA THRESHOLD')}
      </Disclosure>
    </>
  );
}
