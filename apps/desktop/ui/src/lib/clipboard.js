// Puts a text on the clipboard: the page's clipboard when the web view allows
// it, else a copy of a hidden selection.
export async function copyText(value, failure = 'The text could not be copied.') {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(value);
      return;
    } catch {
      // The web view may refuse it outside a click; the selection copy below works there too.
    }
  }
  const area = document.createElement('textarea');
  area.value = value;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  area.select();
  const ok = document.execCommand('copy');
  area.remove();
  if (!ok) throw new Error(failure);
}
