// The page's start: the start page in the main window, reported to the
// program once it shows.
import { Component, render } from 'preact';
import { useEffect } from 'preact/hooks';
import { hasBridge, invoke } from './bridge.js';
import { failureReason } from './failure.js';
import { StartPage } from './start.jsx';
import './style.css';

function reportRendered(reason) {
  return invoke('app_window_rendered', { rendered: true, reason }).catch(() => {});
}

function FailureScreen({ reason }) {
  return (
    <section class="failure" role="alert">
      <h1>Corvanta did not open</h1>
      <p>{reason}</p>
      <button type="button" onClick={() => window.location.reload()}>
        Reload
      </button>
    </section>
  );
}

// Replaces everything below it with the failure screen when showing fails.
class StartGuard extends Component {
  state = { reason: null };

  componentDidCatch(error) {
    const reason = failureReason(error);
    this.setState({ reason });
    if (this.props.reports) reportRendered(reason);
  }

  render() {
    return this.state.reason === null ? this.props.children : <FailureScreen reason={this.state.reason} />;
  }
}

function RenderedMarker() {
  useEffect(() => {
    reportRendered('');
  }, []);
  return null;
}

async function start() {
  const root = document.getElementById('root');
  if (!root) return;
  if (!hasBridge()) {
    render(<p class="outside">Open the desktop app.</p>, root);
    return;
  }
  const prompter = new URLSearchParams(window.location.search).get('prompter') === '1';
  if (prompter) {
    render(
      <StartGuard reports={false}>
        <StartPage />
      </StartGuard>,
      root,
    );
    return;
  }
  await invoke('app_window_rendered', { rendered: false, reason: '' }).catch(() => {});
  render(
    <StartGuard reports={true}>
      <StartPage />
      <RenderedMarker />
    </StartGuard>,
    root,
  );
}

start();
