// The open project's timeline: click zooms, motion graphics and the camera
// bubble's spans. None of these send a take path.
import { invoke } from '../bridge.js';

export const studioTimeline = () => invoke('studio_timeline');
export const studioScreenFrame = () => invoke('studio_screen_frame');
export const studioMotionSpec = () => invoke('studio_motion_spec');
export const studioMotionApply = (preset, id) => invoke('studio_motion_apply', { preset, id });
export const studioMotionContact = (format, width, height) => invoke('studio_motion_contact', { format, width, height });
export const studioSuggestZooms = (preset) => invoke('studio_suggest_zooms', { preset });
export const studioZoomKind = (kind) => invoke('studio_zoom_kind', { kind });
export const studioSetZoom = (ids, enabled) => invoke('studio_set_zoom', { ids, enabled });
export const studioSetZoomLength = (id, durationMs, easing) => invoke('studio_set_zoom_length', { id, durationMs, easing });
export const studioSetSelectionZoomLength = (ids, durationMs, easing) =>
  invoke('studio_set_selection_zoom_length', { ids, durationMs, easing });
export const studioSpanPoster = (id) => invoke('studio_span_poster', { id });
export const studioSeedBubble = () => invoke('studio_seed_bubble');
export const studioSetBubble = ({ id, x, y, size, shape }) => invoke('studio_set_bubble', { id, x, y, size, shape });
export const studioResetBubble = (id) => invoke('studio_reset_bubble', { id });
export const studioApplyBubble = (id) => invoke('studio_apply_bubble', { id });
export const studioSplitBubble = (id) => invoke('studio_split_bubble', { id });
export const studioExportMix = () => invoke('studio_export_mix');
