// Hand-held barcode and QR readers plugged in over USB "type" what they read: a burst of keys,
// much faster than a person types, ending in Enter. This tells such a burst apart from typing.

/** A reader types its keys this far apart on average, at most; people are slower. */
export const BURST_GAP_MS = 70;
/** A pause this long starts a new burst. A single late key (a busy page) does not. */
export const BURST_PAUSE_MS = 300;
/** Shorter bursts are not codes (the shortest card number has four characters). */
export const BURST_MIN_LENGTH = 4;

/** Keys that a reader may send between characters and that neither add to nor break a burst. */
const PASSING = new Set(['Shift', 'CapsLock']);

export class KeyBurst {
  private text = '';
  private start = 0;
  private last = Number.NEGATIVE_INFINITY;

  constructor(
    private readonly maxGap = BURST_GAP_MS,
    private readonly minLength = BURST_MIN_LENGTH,
    private readonly pause = BURST_PAUSE_MS,
  ) {}

  /** Feeds one key (a KeyboardEvent's `key`) pressed at `time` ms; answers the code when an Enter ends a burst. */
  key(key: string, time: number): string | null {
    if (PASSING.has(key)) return null;
    if (time - this.last > this.pause) this.text = '';
    this.last = time;
    if (key === 'Enter') {
      const text = this.text;
      this.text = '';
      // Each character and the Enter came on average no further apart than a reader types.
      const fast = text.length > 0 && (time - this.start) / text.length <= this.maxGap;
      return fast && text.length >= this.minLength ? text : null;
    }
    if (key.length !== 1) {
      this.reset();
      return null;
    }
    if (!this.text) this.start = time;
    this.text += key;
    return null;
  }

  reset(): void {
    this.text = '';
    this.last = Number.NEGATIVE_INFINITY;
  }
}

/** True when the key goes to a place where people type, which a burst must not take over. */
export function typesText(target: EventTarget | undefined): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !['button', 'checkbox', 'radio', 'submit', 'reset', 'range', 'color', 'file', 'image'].includes(target.type);
}
