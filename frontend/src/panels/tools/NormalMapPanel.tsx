import {
  PanelAction,
  PanelHeading,
  panelControls,
  SaveToHistoryButton,
  type ToolPanelProps,
} from '../parts';

export default function NormalMapPanel(props: ToolPanelProps) {
  const { field } = panelControls('normal-map', props);
  return (
    <>
      <PanelHeading>OPTIONS</PanelHeading>
      {field('intensity', 'INTENSITY', { min: 0, max: 25, step: 0.1 })}
      {field('blur', 'BLUR / SMOOTH', { min: 0, max: 5 })}
      <SaveToHistoryButton {...props} />
      <details className="secondary-options">
        <summary>Material maps</summary>
        {field('height_source', 'HEIGHT SOURCE')}
        {field('edge_mode', 'EDGE MODE')}
        {field('invert_x', 'Invert X')}
        {field('invert_y', 'Invert Y')}
        <PanelAction
          className="material-maps"
          disabled={props.disabled}
          onClick={props.onMaterialMaps}
        >
          GENERATE MATERIAL MAPS
        </PanelAction>
      </details>
    </>
  );
}
