// The studio's live preview, stills, and the preview shared with outside controllers.
import { invoke } from '../bridge.js';

export const previewFrame = (seen) => invoke('preview_frame', { seen });
export const syncExternalPreview = () => invoke('sync_external_preview');
export const setPreviewPresentation = (fit, studio, crop, aspect) =>
  invoke('set_preview_presentation', { fit, studio, crop, aspect });
export const setPreviewMatch = (matches, sentence) => invoke('set_preview_match', { matches, sentence });
export const restartPreviewNow = () => invoke('restart_preview_now');
export const cancelPreview = () => invoke('cancel_preview');
export const savePreviewStill = () => invoke('save_preview_still');
export const copyStillImage = (path) => invoke('copy_still_image', { path });
export const revealStill = (path) => invoke('reveal_still', { path });
export const setPreviewLongEdge = (cssWidth, cssHeight, scale, sourceWidth, sourceHeight) =>
  invoke('set_preview_long_edge', { cssWidth, cssHeight, scale, sourceWidth, sourceHeight });
export const takeOverPreview = () => invoke('take_over_preview');
export const previewToolsCheck = () => invoke('preview_tools_check');
export const previewGstCheck = () => invoke('preview_gst_check');
export const savedPreviewSource = (includePrivate) => invoke('saved_preview_source', { includePrivate });
