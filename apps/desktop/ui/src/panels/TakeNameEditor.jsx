// A take's name, shown as text and edited in place: Enter or leaving the field
// saves, Escape keeps the old name.
import { useEffect, useRef, useState } from 'preact/hooks';
import { studioCatalog } from '../api/catalog.js';
import { defaultTakeName, displayName } from '../views/library/library_rules.js';

// `onSaved(path, title)` is told the new title after the back end took it.
export function TakeNameEditor({ entry, report, onSaved, as: Tag = 'span' }) {
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState('');
  const input = useRef(null);
  const cancelled = useRef(false);
  const name = displayName(entry);
  const oldTitle = String(entry?.title ?? '').trim();

  useEffect(() => {
    if (editing) input.current?.focus();
  }, [editing]);

  const start = (e) => {
    e.stopPropagation();
    e.preventDefault();
    cancelled.current = false;
    setValue(oldTitle);
    setEditing(true);
  };

  const save = async () => {
    setEditing(false);
    if (cancelled.current) return;
    const title = value.trim();
    if (title === oldTitle) return;
    try {
      await studioCatalog('rename_take', { path: entry.path, title });
      onSaved?.(entry.path, title);
    } catch (error) {
      setValue(oldTitle);
      report(error);
    }
  };

  if (editing) {
    return (
      <input
        ref={input}
        class="take-name-input"
        aria-label="Take name"
        value={value}
        placeholder={defaultTakeName(entry)}
        onClick={(e) => e.stopPropagation()}
        onInput={(e) => setValue(e.currentTarget.value)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') e.currentTarget.blur();
          else if (e.key === 'Escape') {
            cancelled.current = true;
            setValue(oldTitle);
            e.currentTarget.blur();
          }
        }}
        onBlur={save}
      />
    );
  }
  return (
    <Tag
      class="take-name"
      role="button"
      tabIndex={0}
      aria-label={`Rename ${name}`}
      onClick={start}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') start(e);
        else e.stopPropagation();
      }}
    >
      {name}
    </Tag>
  );
}
