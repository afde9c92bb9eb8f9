// Recording a take.
import { invoke } from '../bridge.js';

export const startRecording = ({ quick, layout, longEdge, fps, highQuality }) =>
  invoke('start_recording', { quick, layout, longEdge, fps, highQuality });
export const stopRecording = () => invoke('stop_recording');
export const setCaptureOverlay = (cameraOverlay) => invoke('set_capture', { cameraOverlay, restart: false });
// {hide_self, hevc, project, wayland}: what this system's capture offers.
export const captureSupport = () => invoke('capture_support');
