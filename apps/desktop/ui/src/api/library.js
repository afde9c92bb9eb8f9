// The library of takes.
import { invoke } from '../bridge.js';

export const listLibrary = () => invoke('list_library');
