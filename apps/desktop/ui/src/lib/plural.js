// A count with its noun, singular for exactly one: "1 take", "0 takes",
// "3 takes". `many` names the plural where adding "s" would be wrong.
export function countOf(n, one, many = `${one}s`) {
  return `${n} ${n === 1 ? one : many}`;
}
