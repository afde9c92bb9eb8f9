// The update commands: the feed check, the stored status and the preferences.
import { invoke } from '../bridge.js';

export const updateFeed = () => invoke('update_feed');
export const updateStatus = () => invoke('update_status');
export const updatePrefs = () => invoke('update_prefs');
// All four preferences, always.
export const setUpdatePrefs = ({ autoCheck, autoDownload, autoInstall, dismissedVersion }) =>
  invoke('set_update_prefs', { autoCheck, autoDownload, autoInstall, dismissedVersion });
