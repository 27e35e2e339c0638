// The small feedback dialogs and toasts that screens use. Dialogs are native modal <dialog>s, so focus
// stays inside them and Escape cancels; focus goes back where it was when they close.

import { errorText } from '../../data/errors';
import { AppDialog, type SheetButton } from './app-dialog';
import './app-toaster';
import type { AppToaster, ToastColour } from './app-toaster';

export { TOAST_MS, type ToastColour } from './app-toaster';
export type { SheetButton } from './app-dialog';

function toaster(): AppToaster {
  let element = document.querySelector('app-toaster');
  if (!element) {
    element = document.createElement('app-toaster');
    document.body.append(element);
  }
  return element;
}

/** A short message at the bottom of the window for 2.8 seconds. */
export function toast(message: string, colour?: ToastColour): void {
  toaster().add(message, colour);
}

/** The failure's one-sentence text as a danger toast. */
export function error(failure: unknown): void {
  toast(errorText(failure), 'danger');
}

export async function confirm(header: string, message: string, confirmLabel = 'OK', dangerous = false): Promise<boolean> {
  return (await AppDialog.open({ kind: 'confirm', header, message, confirmLabel, dangerous })) === true;
}

export async function choose(header: string, options: string[], current: string | null, confirmLabel = 'OK'): Promise<string | null> {
  return (await AppDialog.open({ kind: 'choose', header, options, current, confirmLabel })) as string | null;
}

export async function prompt(header: string, placeholder: string, value = '', inputType = 'text'): Promise<string | null> {
  return (await AppDialog.open({ kind: 'prompt', header, placeholder, value, inputType })) as string | null;
}

/** An action sheet; gives the index of the chosen button, or null when cancelled. */
export async function actionSheet(header: string, subHeader: string, buttons: SheetButton[]): Promise<number | null> {
  return (await AppDialog.open({ kind: 'sheet', header, subHeader, buttons })) as number | null;
}
