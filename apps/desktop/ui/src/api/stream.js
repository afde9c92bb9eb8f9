// The live stream as the studio sees it: its stop, and its statistics.
import { invoke } from '../bridge.js';

export const stopStream = () => invoke('stop_stream');
export const streamStats = () => invoke('stream_stats');
