// The shell's own commands: the window status, the UI build error and the quit handshake.
import { invoke } from '../bridge.js';

export const appWindowRendered = (rendered, reason) => invoke('app_window_rendered', { rendered, reason });
export const uiBuildError = () => invoke('ui_build_error');
export const ackQuit = () => invoke('ack_quit');
export const finishQuit = () => invoke('finish_quit');
