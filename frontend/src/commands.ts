// The back end's commands as typed calls over the bridge. A rejected call carries the back end's
// message text unchanged.
import { invoke } from './bridge';
import type { BackendStatus } from './backend';
import type { RunReply } from './app/types';
import type { ToolId, ToolOptionValues } from './tools/catalogue';

export interface RunRequest {
  tool: ToolId;
  input: string;
  options: ToolOptionValues;
}

export function backendStatus(): Promise<BackendStatus> {
  return invoke<BackendStatus>('backend_status');
}

export function runMorvane(request: RunRequest): Promise<RunReply> {
  return invoke<RunReply>('run_morvane', { request });
}

// A data URL of the image at `path` (data:image/png|jpeg|webp;base64,...).
export function imagePreview(path: string): Promise<string> {
  return invoke<string>('image_preview', { path });
}

// The mesh at `path` as GLB bytes in base64 text.
export function meshPreview(path: string): Promise<string> {
  return invoke<string>('mesh_preview', { path });
}

export function exportOutput(source: string, destination: string, input: string): Promise<null> {
  return invoke<null>('export_output', { source, destination, input });
}
