// One take's review: its clicks and zooms, motion spec, clips, transcript,
// exports and publishing.
import { invoke } from '../bridge.js';

export const takeClickEvents = (path) => invoke('take_click_events', { path });
export const takeMotionSpec = (path) => invoke('take_motion_spec', { path });
export const applyTakeZoom = (path, id, magnitude, durationMs, easing) =>
  invoke('apply_take_zoom', { path, id, magnitude, durationMs, easing });
export const removeTakeZoom = (path, id) => invoke('remove_take_zoom', { path, id });
export const saveTakeEvents = (path, events) => invoke('save_take_events', { path, events });

export const reviewTake = (path) => invoke('review_take', { path });
export const saveTakeClips = (path, clips) => invoke('save_take_clips', { path, clips });
export const exportTake = (path, clips) => invoke('export_take', { path, clips });
export const publishTake = (path, destination, clips) => invoke('publish_take', { path, destination, clips });
export const transcribeTake = (path) => invoke('transcribe_take', { path });
