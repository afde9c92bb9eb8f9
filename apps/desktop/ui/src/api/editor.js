// The editor protocol of one take, its export, and the transcriber this
// computer would use.
import { invoke } from '../bridge.js';

export const editorTake = (path, action, payload = {}) => invoke('editor_take', { path, action, payload });
export const exportEditor = (path) => invoke('export_editor', { path });
export const localTranscriber = () => invoke('local_transcriber');
