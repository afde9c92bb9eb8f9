// The live-stream commands: destinations and their tests, the stream key's
// status, the stream's start, stop and statistics, and LiveKit ingresses.
import { invoke } from '../bridge.js';

export const streamKeyStatus = () => invoke('stream_key_status');
export const listStreamPresets = () => invoke('list_stream_presets');
export const saveStreamPreset = (name, url) => invoke('save_stream_preset', { name, url });
export const rememberStreamTest = (url, result) => invoke('remember_stream_test', { url, result });
export const testStream = (url) => invoke('test_stream', { url });
export const startStream = ({ url, longEdge, fps, highQuality }) =>
  invoke('start_stream', { url, longEdge, fps, highQuality });
export const stopStream = () => invoke('stop_stream');
export const streamStats = () => invoke('stream_stats');

export const livekitIngressSaved = () => invoke('livekit_ingress_saved');
export const createLivekitIngress = ({ name, room, enableTranscoding }) =>
  invoke('create_livekit_ingress', { name, room, enableTranscoding });
export const reuseLivekitIngress = () => invoke('reuse_livekit_ingress');
export const forgetSavedLivekitIngress = () => invoke('forget_saved_livekit_ingress');
export const deleteLivekitIngress = (id) => invoke('delete_livekit_ingress', { id });
export const listLivekitIngresses = () => invoke('list_livekit_ingresses');
export const livekitIngressStatus = (id) => invoke('livekit_ingress_status', { id });
export const openLivekitCliDocs = () => invoke('open_livekit_cli_docs');
