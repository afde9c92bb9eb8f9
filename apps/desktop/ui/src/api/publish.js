// Publishing a take, and the stored publishing credentials (never read back).
import { invoke } from '../bridge.js';

export const publishTake = (path, destination, clips) => invoke('publish_take', { path, destination, clips });
export const publishCredentialStatus = () => invoke('publish_credential_status');
export const savePublishCredentials = (credentials) => invoke('save_publish_credentials', { credentials });
export const clearPublishCredential = (field) => invoke('clear_publish_credential', { field });
