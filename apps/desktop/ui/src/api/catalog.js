// The studio catalog: one command with a named action and its payload.
import { invoke } from '../bridge.js';

export const studioCatalog = (action, payload = {}) => invoke('studio_catalog', { action, payload });
export const catalogSettings = () => studioCatalog('settings_get');
export const togglePrompter = () => studioCatalog('toggle_prompter');
