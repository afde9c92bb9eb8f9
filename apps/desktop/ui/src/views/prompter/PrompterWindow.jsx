// The prompter window: the current project's script, scrolling.
export function PrompterWindow() {
  return (
    <main class="prompter-window">
      <p class="outside">Prompter</p>
    </main>
  );
}
