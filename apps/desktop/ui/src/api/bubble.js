// The camera bubble of each display, its remembered positions and the shape looks.
import { invoke } from '../bridge.js';

export const rememberBubbleLayouts = () => invoke('remember_bubble_layouts');
export const layoutBubbleSlots = (displayId) => invoke('layout_bubble_slots', { displayId });
export const storeLayoutBubble = (displayId, layout, x, y) => invoke('store_layout_bubble', { displayId, layout, x, y });
export const setRememberBubbleLayouts = (on, displayId, layout, x, y) =>
  invoke('set_remember_bubble_layouts', { on, displayId, layout, x, y });
export const cameraBubble = (displayId) => invoke('camera_bubble', { displayId });
// `bubble`: display_id and any of shape, x, y, size, mirror, border, hidden.
export const setCameraBubble = (bubble) => invoke('set_camera_bubble', { bubble });
export const shapeSettings = (displayId) => invoke('shape_settings', { displayId });
// `change`: display_id, shape, field, value, flag (or null).
export const setShapeLook = (change) => invoke('set_shape_look', { change });
export const setPreviewBubble = (enabled) => invoke('set_preview_bubble', { enabled });
export const cameraBubbleFrame = (seen) => invoke('camera_bubble_frame', { seen });
