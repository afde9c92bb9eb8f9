// The shell's built-in services, called by their "plugin:" keys (each window
// may call only the keys granted to it).
import { invoke } from '../bridge.js';

export const appVersion = () => invoke('plugin:app|version');

export const updaterCheck = () => invoke('plugin:updater|check');
// `channel` is the name from openChannel; answers the downloaded bytes' id.
export const updaterDownload = (rid, channel) => invoke('plugin:updater|download', { rid, onEvent: channel });
export const updaterInstall = (updateRid, bytesRid, restartAfterInstall) =>
  invoke('plugin:updater|install', { updateRid, bytesRid, restartAfterInstall });
export const closeResource = (rid) => invoke('plugin:resources|close', { rid });

export const processRestart = () => invoke('plugin:process|restart');
export const destroyWindow = () => invoke('plugin:window|destroy');
