import {
  choices,
  PanelAction,
  PanelHeading,
  PanelNote,
  PanelSection,
  panelControls,
  type ToolPanelProps,
} from '../parts';

// The engine refuses an output side outside 2..4096 with its own message.
export default function TextureRipPanel(props: ToolPanelProps) {
  const { field, number, select, value } = panelControls('texture-rip', props);
  return (
    <>
      <PanelHeading>RECTIFIED OUTPUT</PanelHeading>
      <PanelNote>No valid output</PanelNote>
      <PanelSection title="SELECTION">
        <PanelAction
          className="select-corners"
          disabled={props.disabled}
          onClick={props.onSelectCorners}
        >
          SELECT FOUR CORNERS
        </PanelAction>
      </PanelSection>
      {select(
        'size_mode',
        'OUTPUT SIZE',
        choices(['auto', 'AUTO — estimate from opposite edges'], ['custom', 'CUSTOM']),
      )}
      {value('size_mode') === 'custom' && (
        <>
          {number('output_width', 'WIDTH', 1, 8192, 1)}
          {number('output_height', 'HEIGHT', 1, 8192, 1)}
        </>
      )}
      {field('sampling', 'SAMPLING')}
    </>
  );
}
