import { describe, expect, it } from 'vitest';
import { KeyBurst } from '../../../ui/lib/key-burst';

/** Feeds keys at the given times; answers what the last key gave. */
function feed(burst: KeyBurst, keys: [string, number][]): (string | null)[] {
  return keys.map(([key, time]) => burst.key(key, time));
}

/** The characters of `text` `gap` ms apart from `start`, then Enter after one more gap. */
function typed(text: string, gap: number, start = 1000): [string, number][] {
  const keys: [string, number][] = [...text].map((char, i) => [char, start + i * gap]);
  keys.push(['Enter', start + text.length * gap]);
  return keys;
}

describe('keyboard reader bursts', () => {
  it.each([
    ['a reader typing a copy code', typed('TW-000014', 8), 'TW-000014'],
    ['a reader typing a signed card code', typed('VELM2025-00001.AXYCJWN9R4U9XCC7', 5), 'VELM2025-00001.AXYCJWN9R4U9XCC7'],
    [
      'a reader with one key held up by a busy page',
      [
        ['T', 1000],
        ['W', 1005],
        ['-', 1010],
        ['0', 1250],
        ['1', 1255],
        ['4', 1260],
        ['Enter', 1265],
      ],
      'TW-014',
    ],
    ['a person typing a code', typed('TW-000014', 140), null],
    ['a burst too short to be a code', typed('TW1', 5), null],
    ['an Enter alone', [['Enter', 1000]], null],
  ] as [string, [string, number][], string | null][])('%s', (_name, keys, code) => {
    expect(feed(new KeyBurst(), keys).at(-1)).toBe(code);
  });

  it('ignores Shift between characters, as readers send it for capitals', () => {
    const keys: [string, number][] = [];
    [...'TW-000014'].forEach((char, i) => keys.push(['Shift', 1000 + i * 6], [char, 1003 + i * 6]));
    keys.push(['Enter', 1060]);
    expect(feed(new KeyBurst(), keys).at(-1)).toBe('TW-000014');
  });

  it('starts afresh after a pause, so earlier stray keys do not join the code', () => {
    const keys: [string, number][] = [['x', 0], ['y', 100], ...typed('TW-000014', 6, 2000)];
    expect(feed(new KeyBurst(), keys).at(-1)).toBe('TW-000014');
  });

  it('drops a burst broken by another key and one taken back by reset', () => {
    expect(
      feed(new KeyBurst(), [
        ['T', 0],
        ['W', 5],
        ['Tab', 10],
        ['-', 15],
        ['0', 20],
        ['Enter', 25],
      ]).at(-1),
    ).toBeNull();
    const burst = new KeyBurst();
    feed(burst, typed('TW-000014', 5).slice(0, -1));
    burst.reset();
    expect(burst.key('Enter', 1060)).toBeNull();
  });

  it('reads two bursts in a row', () => {
    const burst = new KeyBurst();
    expect(feed(burst, typed('VELM2025-00001', 5, 0)).at(-1)).toBe('VELM2025-00001');
    expect(feed(burst, typed('TW-000020', 5, 100)).at(-1)).toBe('TW-000020');
  });
});
