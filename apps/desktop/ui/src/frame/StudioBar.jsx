// The bar below the menu: the brand mark, the preset slots, the screens
// list, the two key hints and the settings button.
import { useState } from 'preact/hooks';
import { ChevronIcon, GearIcon } from '../components/icons.jsx';
import { KeyChip } from '../components/KeyChip.jsx';
import { PresetsBar } from '../studio/PresetsBar.jsx';
import { useFrame } from './context.js';
import { NAVIGATION } from './routes.js';

function ScreensList() {
  const { showView, showReview, shortcutLabel } = useFrame();
  const [open, setOpen] = useState(false);
  return (
    <div class="more-menu">
      <button
        type="button"
        class="more-button"
        aria-haspopup="menu"
        aria-expanded={open ? 'true' : 'false'}
        onClick={() => setOpen(!open)}
      >
        Screens <ChevronIcon />
      </button>
      {open ? (
        <div class="more-list" role="menu" aria-label="Screens">
          {NAVIGATION.map((n) => (
            <button
              key={n.id}
              type="button"
              role="menuitem"
              class="menu-item"
              onClick={() => {
                setOpen(false);
                if (n.id === 'review') showReview();
                else showView(n.id);
              }}
            >
              <span>{n.label}</span>
              {n.shortcut ? <span class="menu-key">{shortcutLabel(n.shortcut)}</span> : null}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function StudioBar() {
  const { view, showView, toggleSettings } = useFrame();
  return (
    <div class="studio-bar">
      <button type="button" class="brand" aria-label="Studio" onClick={() => showView('studio')}>
        <img src="/brand/corvanta-mark-black-56.png" alt="Corvanta" width="28" height="28" />
      </button>
      <PresetsBar />
      <ScreensList />
      <KeyChip label="Record" keys="Ctrl+Shift+R" />
      <KeyChip label="Hide" keys="Ctrl+Shift+H" />
      <button
        type="button"
        class={view === 'settings' ? 'round-button pressed' : 'round-button'}
        aria-label="Settings"
        aria-pressed={view === 'settings' ? 'true' : 'false'}
        onClick={toggleSettings}
      >
        <GearIcon />
      </button>
    </div>
  );
}
