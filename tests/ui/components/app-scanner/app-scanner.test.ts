import { describe, expect, it } from 'vitest';
import { RepeatFilter, REPEAT_WINDOW_MS } from '../../../../ui/components/app-scanner/app-scanner';

describe('scanner repeats', () => {
  it('reports the same code once within three seconds and again after', () => {
    const filter = new RepeatFilter();
    expect(filter.accept('TW-000001', 1000)).toBe(true);
    expect(filter.accept('TW-000001', 1000 + REPEAT_WINDOW_MS - 1)).toBe(false);
    expect(filter.accept('TW-000002', 1500)).toBe(true);
    expect(filter.accept('TW-000001', 1600)).toBe(true);
    expect(filter.accept('TW-000001', 1600 + REPEAT_WINDOW_MS)).toBe(true);
  });
});
