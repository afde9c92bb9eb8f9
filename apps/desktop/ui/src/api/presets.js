// Studio presets: each answers the catalog snapshot with the presets and the active one.
import { invoke } from '../bridge.js';

// With no argument a new preset; with {id, name} an update of that one.
export const saveStudioPreset = (update) => invoke('save_studio_preset', update ?? {});
export const applyStudioPreset = (id) => invoke('apply_studio_preset', { id });
export const renameStudioPreset = (id, name) => invoke('rename_studio_preset', { id, name });
export const deleteStudioPreset = (id) => invoke('delete_studio_preset', { id });
