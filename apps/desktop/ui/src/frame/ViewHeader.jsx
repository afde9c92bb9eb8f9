// The header every view starts with: the title block, and actions or a status on the right.
export function ViewHeader({ title, line, children }) {
  return (
    <header class="top">
      <div class="title">
        <h1>{title}</h1>
        {line ? <p>{line}</p> : null}
      </div>
      {children ? <div class="actions">{children}</div> : null}
    </header>
  );
}
