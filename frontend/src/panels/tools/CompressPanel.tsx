import { choices, PanelHeading, panelControls, type ToolPanelProps } from '../parts';

// The level buttons: the quality each one sets.
const COMPRESSION_LEVELS: readonly { quality: number; label: string }[] = [
  { quality: 0.95, label: 'LOW  ·  HIGH QUALITY' },
  { quality: 0.8, label: 'MID  ·  BALANCED' },
  { quality: 0.5, label: 'HIGH  ·  SMALL SIZE' },
];

// `never_increase` is set only on the settings page.
export default function CompressPanel(props: ToolPanelProps) {
  const { select, value } = panelControls('compress', props);
  const quality = Number(value('quality'));
  return (
    <>
      <PanelHeading>OPTIONS</PanelHeading>
      <div className="level-group">
        <p className="section-title">COMPRESSION LEVEL</p>
        <div className="level-buttons">
          {COMPRESSION_LEVELS.map((level) => {
            const active = level.quality === quality;
            return (
              <button
                type="button"
                key={level.quality}
                className={active ? 'level active' : 'level'}
                aria-pressed={active}
                onClick={() => props.onChange('quality', level.quality)}
              >
                {level.label}
              </button>
            );
          })}
        </div>
      </div>
      {select(
        'type',
        'OUTPUT FORMAT',
        choices(
          ['auto', 'AUTO — choose the smallest encoding'],
          ['webp_lossy', 'WEBP — lossy'],
          ['webp_lossless', 'WEBP — lossless'],
          ['jpg_lossy', 'JPEG — lossy'],
          ['png_lossless', 'PNG — lossless'],
          ['keep', 'KEEP — original encoding'],
        ),
      )}
    </>
  );
}
