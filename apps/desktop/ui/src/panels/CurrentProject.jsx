// Which project new takes file into: "Quick takes" or one of the projects.
import { useEffect, useState } from 'preact/hooks';
import { catalogSnapshot, studioCatalog } from '../api/catalog.js';
import { currentProjectId } from '../views/library/catalog_panels.js';

export function CurrentProject({ revision, onChange, onError }) {
  const [snapshot, setSnapshot] = useState(null);
  useEffect(() => {
    let live = true;
    catalogSnapshot().then(
      (s) => live && setSnapshot(s),
      (e) => live && onError(e),
    );
    return () => {
      live = false;
    };
  }, [revision]);
  const current = currentProjectId(snapshot);
  const projects = Array.isArray(snapshot?.projects) ? snapshot.projects : [];
  const choose = async (id) => {
    try {
      setSnapshot(await studioCatalog('open_project', { id }));
      onChange();
    } catch (e) {
      onError(e);
    }
  };
  return (
    <div class="current-project">
      <label class="field">
        Project
        <select aria-label="Project" value={current} onChange={(e) => choose(e.currentTarget.value)}>
          <option value="">Quick takes</option>
          {projects.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      </label>
      <p class="hint">
        {current ? 'New takes file into this project.' : 'Quick takes stay unassigned until you pick a project.'}
      </p>
    </div>
  );
}
