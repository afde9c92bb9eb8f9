// The application menu's studio entries: the display summary, the layouts
// and the fit, the camera and the bubble, the presets and the prompter.
import { showError } from '../lib/toasts.js';
import { openFailureText, openPrompter } from '../views/prompter/open.js';
import { LAYOUTS, layoutChip } from './model.js';
import { PRESET_LIMIT } from './presets.js';
import { cameraSummary, sourceSummary, visibleSources } from './sources_model.js';

export function studioMenu(studio, st, { showStudioSection, shortcutLabel }) {
  const { studio: s, sources, presets, bubble, preview, frame } = st;
  const busy = frame.recording || frame.projectRecording;
  const visible = visibleSources(sources.list, sources);
  const summary = sourceSummary({ ...sources, visible, sharedSource: preview.sharedSource });
  const active = presets.list.find((p) => p.id === presets.activeId);
  return {
    displays: [{ id: 'display', label: summary, run: () => showStudioSection('screens') }],
    layout: [
      ...LAYOUTS.map((l) => {
        const chip = layoutChip(l.id, { scene: s.scene, layout: s.layout, busy, live: frame.live });
        return { id: `layout-${l.id}`, label: chip.label, disabled: chip.disabled, current: chip.current, run: () => studio.pickLayout(l.id) };
      }),
      {
        id: 'fit',
        label: preview.fit === 'fit' ? 'Fill' : 'Fit',
        shortcut: shortcutLabel('fit'),
        run: () => studio.preview.toggleFit(),
      },
    ],
    camera: [
      {
        id: 'camera',
        label: `Camera · ${cameraSummary(s.cameraOn, s.cameras, s.selectedCamera)}`,
        run: () => showStudioSection('cameras'),
      },
      {
        id: 'hide',
        label: bubble.hidden ? 'Show bubble' : 'Hide bubble',
        shortcut: shortcutLabel('hide'),
        run: () => studio.bubble.toggle('hidden'),
      },
    ],
    presets: [
      ...presets.list.map((p) => ({
        id: `preset-${p.id}`,
        label: p.name,
        current: p.id === presets.activeId,
        run: () => studio.presets.load(p.id),
      })),
      { id: 'preset-add', label: 'Add preset', disabled: presets.list.length >= PRESET_LIMIT, run: () => studio.presets.add() },
      ...(active
        ? [
            { id: 'preset-update', label: 'Update', run: () => studio.presets.update() },
            { id: 'preset-rename', label: 'Rename', run: () => studio.presets.startRename(active.id) },
            { id: 'preset-delete', label: 'Delete', run: () => studio.presets.askDelete(active.id) },
          ]
        : []),
    ],
    openPrompter: () => openPrompter().catch((e) => showError(openFailureText(e))),
    busy,
  };
}
