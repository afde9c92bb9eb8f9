// The prompter window's module, loaded by the page start in that window.
export { PrompterWindow } from './PrompterWindow.jsx';
