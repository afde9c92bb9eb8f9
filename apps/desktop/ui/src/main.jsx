// The page's start: the frame in the main window, the prompter in the
// prompter window, each loaded as its own module and shown inside a guard
// that turns any failure into the failure screen. The main window reports to
// the program that it rendered.
import { Component, render } from 'preact';
import { useEffect } from 'preact/hooks';
import { appWindowRendered } from './api/shell.js';
import { hasBridge } from './bridge.js';
import { failureReason } from './failure.js';
import { isPromptWindow } from './frame/routes.js';
import './styles/index.css';

function reportRendered(reason) {
  return appWindowRendered(true, reason).catch(() => {});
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
  if (isPromptWindow(window.location.search)) {
    try {
      const { PrompterWindow } = await import('./views/prompter/index.js');
      render(
        <StartGuard reports={false}>
          <PrompterWindow />
        </StartGuard>,
        root,
      );
    } catch (error) {
      render(<FailureScreen reason={failureReason(error)} />, root);
    }
    return;
  }
  await appWindowRendered(false, '').catch(() => {});
  let frame;
  try {
    frame = await import('./frame/index.js');
  } catch (error) {
    const reason = failureReason(error);
    render(<FailureScreen reason={reason} />, root);
    reportRendered(reason);
    return;
  }
  const { App, Toasts, followAddress } = frame;
  followAddress();
  render(
    <StartGuard reports={true}>
      <App />
      <Toasts />
      <RenderedMarker />
    </StartGuard>,
    root,
  );
}

start();
