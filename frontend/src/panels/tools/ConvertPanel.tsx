import { choices, PanelHeading, PanelNote, panelControls, type ToolPanelProps } from '../parts';

const PNG_OUTPUT_NOTE = ' · lossless · alpha preserved';

// `webp_lossy` is set only on the settings page.
export default function ConvertPanel(props: ToolPanelProps) {
  const { field, select, value } = panelControls('convert', props);
  const format = String(value('format'));
  return (
    <>
      <PanelHeading>OUTPUT OPTIONS</PanelHeading>
      {select(
        'format',
        'FORMAT',
        choices(
          ['png', 'PNG — lossless / alpha'],
          ['jpg', 'JPEG — lossy / no alpha'],
          ['webp', 'WEBP'],
          ['exr', 'EXR — HDR'],
          ['dds', 'DDS — texture'],
        ),
      )}
      {(format === 'jpg' || format === 'webp') && field('quality', 'QUALITY')}
      <PanelNote>
        {`Output: ${format.toUpperCase()}${format === 'png' ? PNG_OUTPUT_NOTE : ''}`}
      </PanelNote>
      <PanelNote>Ready — choose an image to convert.</PanelNote>
    </>
  );
}
