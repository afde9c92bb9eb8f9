// The application menu bar: one folding list per group; opening one closes
// the others, and choosing an entry runs it and closes its group.
import { useEffect, useRef, useState } from 'preact/hooks';

function Group({ group, open, onOpen, onClose }) {
  return (
    <div class={open ? 'menu-group open' : 'menu-group'}>
      <button
        type="button"
        class="menu-title"
        aria-haspopup="menu"
        aria-expanded={open ? 'true' : 'false'}
        onClick={() => (open ? onClose() : onOpen())}
      >
        {group.label}
      </button>
      {open ? (
        <div class="menu-panel" role="menu" aria-label={group.label}>
          {group.entries.length === 0 ? <p class="menu-empty">None yet</p> : null}
          {group.entries.map((entry) => (
            <button
              key={entry.id ?? entry.label}
              type="button"
              role="menuitem"
              class={entry.current ? 'menu-item current' : 'menu-item'}
              aria-current={entry.current ? 'true' : undefined}
              disabled={entry.disabled}
              onClick={() => {
                onClose();
                entry.run();
              }}
            >
              <span>{entry.label}</span>
              {entry.shortcut ? <span class="menu-key">{entry.shortcut}</span> : null}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function MenuBar({ groups }) {
  const [open, setOpen] = useState(null);
  const bar = useRef(null);
  useEffect(() => {
    if (open === null) return undefined;
    const away = (e) => {
      if (bar.current && !bar.current.contains(e.target)) setOpen(null);
    };
    const escape = (e) => {
      if (e.key === 'Escape') setOpen(null);
    };
    document.addEventListener('pointerdown', away);
    document.addEventListener('keydown', escape);
    return () => {
      document.removeEventListener('pointerdown', away);
      document.removeEventListener('keydown', escape);
    };
  }, [open]);
  return (
    <nav class="app-menu" aria-label="App menu" ref={bar}>
      {groups.map((g) => (
        <Group
          key={g.label}
          group={g}
          open={open === g.label}
          onOpen={() => setOpen(g.label)}
          onClose={() => setOpen(null)}
        />
      ))}
    </nav>
  );
}
