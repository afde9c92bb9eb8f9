// The frame's module, loaded by the page start.
export { App } from './App.jsx';
export { Toasts } from './Toasts.jsx';
export { followAddress } from './page_address.js';
