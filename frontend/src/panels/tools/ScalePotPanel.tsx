import { choices, PanelHeading, panelControls, type ToolPanelProps } from '../parts';

export default function ScalePotPanel(props: ToolPanelProps) {
  const { select } = panelControls('scale-pot', props);
  return (
    <>
      <PanelHeading>OPTIONS</PanelHeading>
      {select(
        'factor',
        'SCALE FACTOR',
        choices(
          [0.5, '÷ 2 — half size'],
          [2, '× 2 — double size'],
          [4, '× 4 — quadruple size'],
        ),
      )}
    </>
  );
}
