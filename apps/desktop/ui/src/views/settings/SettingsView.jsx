// The Settings view; its first tab is the updates panel.
import { useFrame } from '../../frame/context.js';
import { UpdatesPanel } from '../../updates/UpdatesPanel.jsx';

export function SettingsView() {
  const { updates } = useFrame();
  return (
    <div class="view settings-view">
      <UpdatesPanel flow={updates.flow} state={updates.state} />
    </div>
  );
}
