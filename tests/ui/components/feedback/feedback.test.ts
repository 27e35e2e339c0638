import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiResponseError } from '../../../../ui/data/errors';
import { actionSheet, choose, confirm, error, prompt, toast, TOAST_MS } from '../../../../ui/components/feedback/feedback';

/** The open dialog's shadow root, once it has rendered. */
async function openDialog(): Promise<ShadowRoot> {
  await vi.waitFor(() => {
    const root = document.querySelector('app-dialog')?.shadowRoot;
    if (!root?.querySelector('dialog')) throw new Error('no dialog yet');
  });
  return document.querySelector('app-dialog')!.shadowRoot!;
}

function button(root: ShadowRoot, text: string): HTMLButtonElement {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`no button ${text}`);
  return found;
}

afterEach(() => {
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('dialogs', () => {
  it('confirm gives true only for the confirm button', async () => {
    const yes = confirm('Delete book?', 'This cannot be undone.', 'Delete', true);
    const root = await openDialog();
    expect(button(root, 'Delete').className).toBe('danger');
    expect(root.querySelector('dialog')?.getAttribute('aria-labelledby')).toBe(root.querySelector('h2')?.id);
    button(root, 'Delete').click();
    await expect(yes).resolves.toBe(true);
    expect(document.querySelector('app-dialog')).toBeNull();

    const no = confirm('Delete book?', 'This cannot be undone.');
    button(await openDialog(), 'Cancel').click();
    await expect(no).resolves.toBe(false);
  });

  it('choose starts on the current option and gives the selected one, or nothing', async () => {
    const picked = choose('Category', ['Student', 'Resident', 'Teacher'], 'Resident', 'Save');
    let root = await openDialog();
    const radios = [...root.querySelectorAll<HTMLInputElement>('input[type=radio]')];
    expect(radios.map((r) => r.checked)).toEqual([false, true, false]);
    radios[2].checked = true;
    button(root, 'Save').click();
    await expect(picked).resolves.toBe('Teacher');

    const cancelled = choose('Category', ['Student'], 'Student');
    root = await openDialog();
    button(root, 'Cancel').click();
    await expect(cancelled).resolves.toBeNull();
  });

  it('prompt gives the text entered, empty text, or nothing when cancelled', async () => {
    const entered = prompt('Waive fine', 'Reason', 'Lost', 'text');
    let root = await openDialog();
    const input = root.querySelector('input')!;
    expect(input.value).toBe('Lost');
    input.value = 'Damaged cover';
    button(root, 'OK').click();
    await expect(entered).resolves.toBe('Damaged cover');

    const empty = prompt('Waive fine', 'Reason');
    root = await openDialog();
    button(root, 'OK').click();
    await expect(empty).resolves.toBe('');

    const cancelled = prompt('Waive fine', 'Reason');
    button(await openDialog(), 'Cancel').click();
    await expect(cancelled).resolves.toBeNull();
  });

  it('an action sheet gives the index of the chosen button, and nothing for Cancel', async () => {
    const chosen = actionSheet('Ana', 'VELM2026-00003 · Student', [
      { text: 'My Shelf' },
      { text: 'Sign out', role: 'destructive' },
      { text: 'Cancel', role: 'cancel' },
    ]);
    const root = await openDialog();
    expect(root.textContent).toContain('VELM2026-00003 · Student');
    button(root, 'Sign out').click();
    await expect(chosen).resolves.toBe(1);
    const cancelled = actionSheet('Ana', '', [{ text: 'Cancel', role: 'cancel' }]);
    button(await openDialog(), 'Cancel').click();
    await expect(cancelled).resolves.toBeNull();
  });
});

describe('toasts', () => {
  it('shows a message for 2.8 seconds, and failures as danger alerts', async () => {
    vi.useFakeTimers();
    toast('Saved.', 'success');
    error(new ApiResponseError(422, { message: 'Incorrect password.' }, '/login'));
    const host = document.querySelector('app-toaster')!;
    await host.updateComplete;
    const toasts = [...host.shadowRoot!.querySelectorAll('.toast')];
    expect(toasts.map((t) => [t.textContent?.trim(), t.getAttribute('role'), t.className.trim()])).toEqual([
      ['Saved.', 'status', 'toast success'],
      ['Incorrect password.', 'alert', 'toast danger'],
    ]);
    vi.advanceTimersByTime(TOAST_MS);
    await host.updateComplete;
    expect(host.shadowRoot!.querySelectorAll('.toast')).toHaveLength(0);
  });
});
