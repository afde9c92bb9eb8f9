// A value that views watch: the few pieces of state the page shares live in
// stores like this, not in one global object.
import { useEffect, useState } from 'preact/hooks';

export function createStore(initial) {
  let value = initial;
  const watchers = new Set();
  return {
    get: () => value,
    set(next) {
      const v = typeof next === 'function' ? next(value) : next;
      if (Object.is(v, value)) return;
      value = v;
      for (const w of [...watchers]) w(value);
    },
    watch(fn) {
      watchers.add(fn);
      return () => watchers.delete(fn);
    },
    // For an owner that ends: nobody hears of later changes.
    unwatchAll() {
      watchers.clear();
    },
  };
}

// The store's value, or the part of it that `select` picks: the view renders
// again only when that part changes.
export function useStore(store, select) {
  const pick = (v) => (select ? select(v) : v);
  const [value, setValue] = useState(() => pick(store.get()));
  useEffect(() => {
    setValue(pick(store.get()));
    return store.watch((v) => setValue(pick(v)));
  }, [store]);
  return value;
}
