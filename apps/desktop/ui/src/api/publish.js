// The stored publishing credentials; the back end answers only whether each
// destination is complete, never a stored value.
import { invoke } from '../bridge.js';

export const publishCredentialStatus = () => invoke('publish_credential_status');
export const savePublishCredentials = (credentials) => invoke('save_publish_credentials', { credentials });
export const clearPublishCredential = (field) => invoke('clear_publish_credential', { field });
