// The launch screen of index.html: shown from the first moment, dismissed once the first screen is
// up, or turned into an error with "Try again" when the start fails.

type LaunchState = 'showing' | 'leaving' | 'gone' | 'failed';
let state: LaunchState = 'showing';

function frame(): HTMLElement | null {
  return document.querySelector('app-root');
}

export function launchState(): LaunchState {
  return state;
}

export function dismissLaunch(): void {
  if (state !== 'showing') return;
  state = 'leaving';
  const root = frame();
  root?.removeAttribute('inert');
  root?.removeAttribute('aria-hidden');
  const screen = document.getElementById('launch');
  screen?.classList.add('leaving');
  setTimeout(() => {
    screen?.remove();
    state = 'gone';
  }, 200);
}

export function failLaunch(): void {
  if (state !== 'showing') return;
  state = 'failed';
  const screen = document.getElementById('launch');
  if (!screen) return;
  screen.querySelector('.spinner')?.setAttribute('hidden', '');
  const message = screen.querySelector('p');
  if (message) message.textContent = 'Unable to open your library. Please try again.';
  const retry = screen.querySelector<HTMLButtonElement>('button');
  if (retry) {
    retry.hidden = false;
    retry.onclick = () => window.location.reload();
    retry.focus();
  }
}
