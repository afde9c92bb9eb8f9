// Sharing a take as a link through the web share service, and the desktop
// sign-in it needs.
import { invoke } from '../bridge.js';

export const beginDesktopAuth = (baseUrl) => invoke('begin_desktop_auth', { baseUrl });
export const shareLast = ({ baseUrl, token, email, path }) => invoke('share_last', { baseUrl, token, email, path });
