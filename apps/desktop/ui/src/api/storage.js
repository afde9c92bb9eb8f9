// The recording folder and cloud storage settings, and copying a take to the cloud.
import { invoke } from '../bridge.js';

export const storageStatus = () => invoke('storage_status');
export const setStorageFolder = (folder) => invoke('set_storage_folder', { folder });
export const chooseStorageFolder = () => invoke('choose_storage_folder');
export const revealRecordingFolder = () => invoke('reveal_recording_folder');
export const setCloudStorage = ({ cloudEnabled, endpoint, bucket, region, accessKeyId, secretAccessKey }) =>
  invoke('set_cloud_storage', { cloudEnabled, endpoint, bucket, region, accessKeyId, secretAccessKey });
export const copyToCloud = (path) => invoke('copy_to_cloud', { path });
