import { afterEach, describe, expect, it, vi } from 'vitest';
import { Debouncer } from '../../../ui/lib/debounce';
import { TYPING_WAIT_MS } from '../../../ui/screens/catalog/catalog-logic';

afterEach(() => vi.useRealTimers());

describe('typing wait', () => {
  it('runs once, 300 ms after the last keystroke', () => {
    vi.useFakeTimers();
    const typing = new Debouncer(TYPING_WAIT_MS);
    const run = vi.fn();
    for (let i = 0; i < 5; i++) {
      typing.run(run);
      vi.advanceTimersByTime(200);
    }
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(99);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('runs nothing once cancelled', () => {
    vi.useFakeTimers();
    const typing = new Debouncer(TYPING_WAIT_MS);
    const run = vi.fn();
    typing.run(run);
    typing.cancel();
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
  });
});
