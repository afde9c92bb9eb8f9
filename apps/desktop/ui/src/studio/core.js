// The studio's shared state: one object of groups (studio, sources, bubble,
// preview, presets, frame) that the Quick, Studio and Project views, the
// presets bar and the menu all read. A change of a group runs the reactions
// ("whenever X changes, do Y") and then tells the views once.
import { errorText } from '../bridge.js';
import { createStore } from '../lib/store.js';

function sameGroup(a, b) {
  if (a === b) return true;
  const keys = Object.keys(b);
  if (keys.length !== Object.keys(a).length) return false;
  return keys.every((k) => Object.is(a[k], b[k]));
}

export class StudioCore {
  // `report(text)` shows an error; `status(text)` a status note.
  constructor(initial, { report, status }) {
    this.state = initial;
    this.store = createStore(initial);
    this.reactions = [];
    this.depth = 0;
    this.report = (e) => report(errorText(e));
    this.status = status;
    this.timers = new Set();
    this.cleanups = [];
  }

  // A group of the state, added by the part that owns it.
  addGroup(group, value) {
    this.state = { ...this.state, [group]: value };
    this.store.set(this.state);
  }

  update(group, patch) {
    this.apply({ [group]: patch });
  }

  // Changes several groups at once: the reactions see one change.
  apply(patches) {
    const before = this.state;
    const after = { ...before };
    let any = false;
    for (const [group, patch] of Object.entries(patches)) {
      const current = before[group];
      const next = typeof patch === 'function' ? patch(current) : { ...current, ...patch };
      if (sameGroup(current, next)) continue;
      after[group] = next;
      any = true;
    }
    if (!any) return;
    this.state = after;
    this.depth += 1;
    try {
      for (const react of this.reactions) react(before, this.state);
    } finally {
      this.depth -= 1;
    }
    if (this.depth === 0) this.store.set(this.state);
  }

  // `fn(before, after)` runs after every change; it reads what changed and
  // acts on the current state.
  react(fn) {
    this.reactions.push(fn);
  }

  every(ms, fn) {
    const id = setInterval(fn, ms);
    this.timers.add(id);
    return () => {
      clearInterval(id);
      this.timers.delete(id);
    };
  }

  later(ms, fn) {
    const id = setTimeout(() => {
      this.timers.delete(id);
      fn();
    }, ms);
    this.timers.add(id);
    return () => {
      clearTimeout(id);
      this.timers.delete(id);
    };
  }

  onStop(fn) {
    this.cleanups.push(fn);
  }

  stop() {
    for (const id of this.timers) {
      clearInterval(id);
      clearTimeout(id);
    }
    this.timers.clear();
    for (const fn of this.cleanups.splice(0)) fn();
  }
}

// A value of a group that changed between two states.
export const changed = (before, after, group, ...keys) =>
  before[group] !== after[group] && keys.some((k) => !Object.is(before[group][k], after[group][k]));

// A timer that runs while a condition holds, set up again whenever the
// condition's inputs change.
export function whileTrue(core, holds, ms, tick) {
  let stopTimer = null;
  const sync = () => {
    const on = holds(core.state);
    if (on && !stopTimer) stopTimer = core.every(ms, tick);
    else if (!on && stopTimer) {
      stopTimer();
      stopTimer = null;
    }
  };
  core.react(sync);
  return sync;
}
