// The studio's capture state, sources, cameras, microphones and permissions.
import { invoke } from '../bridge.js';

export const studioPicture = () => invoke('studio_picture');
export const captureSupport = () => invoke('capture_support');
export const listCameras = () => invoke('list_cameras');
export const listMicrophones = () => invoke('list_microphones');
// Any of layout, persist, restart, codec, excludeApps, systemAudio, microphoneIds, showCursor, hideSelf, cameraOverlay.
export const setCapture = (fields) => invoke('set_capture', fields);
export const switchScene = (scene) => invoke('switch_scene', { scene });
export const setCameraEnabled = (enabled) => invoke('set_camera_enabled', { enabled });
export const setCamera = (index) => invoke('set_camera', { index });
export const selectedCamera = () => invoke('selected_camera');
export const pinCamera = (index) => invoke('pin_camera', { index });
export const setOutputSettings = (longEdge, fps, highQuality) => invoke('set_output_settings', { longEdge, fps, highQuality });
export const startRecording = ({ quick, layout, longEdge, fps, highQuality }) =>
  invoke('start_recording', { quick, layout, longEdge, fps, highQuality });
export const stopRecording = () => invoke('stop_recording');
export const syncCameraOverlay = () => invoke('sync_camera_overlay');

export const screenCaptureAccess = () => invoke('screen_capture_access');
export const requestScreenCaptureAccess = () => invoke('request_screen_capture_access');
export const openScreenRecordingSettings = () => invoke('open_screen_recording_settings');
export const listSources = (includePrivate) => invoke('list_sources', { includePrivate });
export const setSource = (kind, id) => invoke('set_source', { kind, id });
export const setSourcePin = (kind, id, on) => invoke('set_source_pin', { kind, id, on });
export const setWindowName = (id, name) => invoke('set_window_name', { id, name });
export const setDisplayName = (id, name) => invoke('set_display_name', { id, name });
export const windowThumbnail = (id) => invoke('window_thumbnail', { id });
export const rememberCaptureDisplay = (displayId) => invoke('remember_capture_display', { displayId });
export const syncSavedStudio = (displayId) => invoke('sync_saved_studio', { displayId });

export const permissionStatus = () => invoke('permission_status');
export const permissionRequest = (id) => invoke('permission_request', { id });
