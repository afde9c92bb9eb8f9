// The library of takes and the files behind them.
import { invoke } from '../bridge.js';

export const listLibrary = () => invoke('list_library');
export const ensureLibraryThumbnails = () => invoke('ensure_library_thumbnails');
export const revealTake = (path) => invoke('reveal_take', { path });
export const copyTakeFile = (path) => invoke('copy_take_file', { path });
export const takeMediaUrl = (path) => invoke('take_media_url', { path });
export const takeDurationMs = (path) => invoke('take_duration_ms', { path });
