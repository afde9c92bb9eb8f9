// What the frame offers every view: the current view and the rules for
// changing it, the shared flags, the error reporters, the shortcut labels and
// the update flow.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';

export const FrameContext = createContext(null);

export function useFrame() {
  return useContext(FrameContext);
}
