// The failure screen's reason for anything that stopped the page's start.
export const DEFAULT_REASON = 'The window module failed to load.';

export function failureReason(failure) {
  if (failure instanceof Error) {
    const message = failure.message.trim();
    if (message) return message;
  }
  const text = failure == null ? '' : String(failure).trim();
  return text || DEFAULT_REASON;
}

// Builds the failure screen with plain DOM calls, so it works even when the
// UI library did not load.
export function showFailureScreen(root, reason) {
  root.replaceChildren();
  const section = document.createElement('section');
  section.className = 'failure';
  section.setAttribute('role', 'alert');
  const heading = document.createElement('h1');
  heading.textContent = 'Corvanta did not open';
  const paragraph = document.createElement('p');
  paragraph.textContent = reason;
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Reload';
  button.addEventListener('click', () => window.location.reload());
  section.append(heading, paragraph, button);
  root.append(section);
}
