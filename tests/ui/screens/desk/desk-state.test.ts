import { describe, expect, it } from 'vitest';
import { booksOut, deskStep, fineLabel, lateness, shownSteps, type StepInputs } from '../../../../ui/screens/desk/desk-state';

const base: StepInputs = { returnMode: false, staff: true, hasPatron: false, hasCheck: false, hasReceipt: false };

describe('desk steps', () => {
  it.each([
    ['staff without a card', {}, 1],
    ['staff with a card', { hasPatron: true }, 2],
    ['a patron user', { staff: false }, 2],
    ['a check', { hasPatron: true, hasCheck: true }, 3],
    ['a patron user with a check', { staff: false, hasCheck: true }, 3],
    ['return mode, even for staff without a card', { returnMode: true }, 2],
    ['a receipt', { returnMode: true, hasReceipt: true }, 4],
    ['a borrow receipt', { hasPatron: true, hasCheck: true, hasReceipt: true }, 4],
  ] as [string, Partial<StepInputs>, number][])('%s is step %i', (_name, change, step) => {
    expect(deskStep({ ...base, ...change })).toBe(step);
  });

  it.each([
    [false, true, 1, ['1. Scan library card:current', '2. Scan book QR:todo', '3. Confirm:todo']],
    [false, true, 3, ['1. Scan library card:done', '2. Scan book QR:done', '3. Confirm:current']],
    [false, false, 2, ['1. Scan book QR:current', '2. Confirm:todo']],
    [false, false, 4, ['1. Scan book QR:done', '2. Confirm:done']],
    [true, true, 2, ['1. Scan book QR:current', '2. Done:todo']],
    [true, false, 4, ['1. Scan book QR:done', '2. Done:current']],
  ] as [boolean, boolean, 1 | 2 | 3 | 4, string[]][])('return %s, staff %s, step %i', (returnMode, staff, step, want) => {
    expect(shownSteps(returnMode, staff, step).map((shown) => `${shown.label}:${shown.state}`)).toEqual(want);
  });
});

describe('desk texts with counts', () => {
  it.each([
    [0, 'on time'],
    [1, '1 day late'],
    [3, '3 days late'],
  ])('lateness %i', (days, text) => expect(lateness(days)).toBe(text));

  it.each([
    [1, 'Overdue fine (1 day)'],
    [2, 'Overdue fine (2 days)'],
  ])('fine label %i', (days, text) => expect(fineLabel(days)).toBe(text));

  it.each([
    [0, ''],
    [null, ''],
    [1, 'Has 1 book out now.'],
    [4, 'Has 4 books out now.'],
  ])('books out %s', (count, text) => expect(booksOut(count)).toBe(text));
});
