// The selected tool's option panel, from the tool's record.
import { StudioTools, type StudioToolId } from '../tools/studioTools';
import type { ToolPanelProps } from './parts';
import './panels.css';

export interface ToolOptionsProps extends ToolPanelProps {
  tool: StudioToolId;
}

export default function ToolOptions({ tool, ...props }: ToolOptionsProps) {
  const { Panel } = StudioTools[tool];
  // A new tool gets a fresh panel: disclosures back to their first state, number boxes unedited.
  return (
    <div className="tool-options">
      <Panel key={tool} {...props} />
    </div>
  );
}
