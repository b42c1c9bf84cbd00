import {
  ApplyButton,
  choices,
  Disclosure,
  PanelHeading,
  PanelNote,
  panelControls,
  type ToolPanelProps,
} from '../parts';

// A removal preset is one edit: the page sets its three removal values with it.
export default function RemoveBackgroundPanel(props: ToolPanelProps) {
  const { field, select } = panelControls('remove-background', props);
  return (
    <>
      <PanelHeading>OPTIONS</PanelHeading>
      {select(
        'removal_preset',
        'REMOVAL PRESET',
        choices(['standard', 'STANDARD'], ['soft', 'SOFT EDGES'], ['strong', 'STRONG']),
      )}
      <PanelNote>SIMPLE BACKGROUND EDGE CONTROLS</PanelNote>
      <Disclosure id="removal" title="Removal controls" initiallyOpen>
        {field('tolerance', 'BACKGROUND TOLERANCE')}
        {field('edge_softness', 'EDGE SOFTNESS', { max: 4 })}
        {field('despill_strength', 'EDGE DESPILL')}
      </Disclosure>
      <ApplyButton {...props} />
      <PanelNote>Select an image, then remove its background using Simple removal.</PanelNote>
    </>
  );
}
