import type { Choice } from '../../tools/catalogue';
import {
  choices,
  Disclosure,
  PanelHeading,
  PanelNote,
  panelControls,
  type ToolPanelProps,
} from '../parts';

const POT_SIZES: Choice[] = [128, 256, 512, 1024, 2048, 4096].map((size) => ({
  value: size,
  label: String(size),
}));

export default function PotPanel(props: ToolPanelProps) {
  const { select } = panelControls('pot', props);
  return (
    <>
      <PanelHeading>OPTIONS</PanelHeading>
      {select(
        'strategy',
        'TARGET SIZE',
        choices(['up', 'Round up'], ['nearest', 'Nearest'], ['down', 'Round down']),
      )}
      {select('max_size', 'MAX DIMENSION', [{ value: 0, label: 'Auto' }, ...POT_SIZES])}
      <Disclosure id="advanced" title="ADVANCED OPTIONS">
        <PanelNote>Aspect ratio is preserved. Extra space is padded transparently.</PanelNote>
      </Disclosure>
    </>
  );
}
