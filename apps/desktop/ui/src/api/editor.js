// The editor protocol of one take, and its export.
import { invoke } from '../bridge.js';

export const editorTake = (path, action, payload = {}) => invoke('editor_take', { path, action, payload });
export const exportEditor = (path) => invoke('export_editor', { path });
