// The desk's step logic and the texts that depend on counts, kept apart from the element so they
// can be checked on their own.

import { countWithNoun } from '../../lib/format';

export type DeskStep = 1 | 2 | 3 | 4;

export interface StepInputs {
  returnMode: boolean;
  staff: boolean;
  hasPatron: boolean;
  hasCheck: boolean;
  hasReceipt: boolean;
}

/** 1 card, 2 copy, 3 confirm, 4 receipt. Patron users and returns never ask for a card. */
export function deskStep(state: StepInputs): DeskStep {
  if (state.hasReceipt) return 4;
  if (state.returnMode) return 2;
  if (state.hasCheck) return 3;
  if (state.staff && !state.hasPatron) return 1;
  return 2;
}

export interface ShownStep {
  label: string;
  state: 'done' | 'current' | 'todo';
}

/** The step list above the desk, numbered by place in the shown list. */
export function shownSteps(returnMode: boolean, staff: boolean, current: DeskStep): ShownStep[] {
  const steps: [DeskStep, string][] = returnMode
    ? [
        [2, 'Scan book QR'],
        [4, 'Done'],
      ]
    : [...(staff ? ([[1, 'Scan library card']] as [DeskStep, string][]) : []), [2, 'Scan book QR'], [3, 'Confirm']];
  return steps.map(([step, name], index) => ({
    label: `${index + 1}. ${name}`,
    state: step < current ? 'done' : step === current ? 'current' : 'todo',
  }));
}

/** "on time", "1 day late", "3 days late". */
export function lateness(daysLate: number): string {
  return daysLate > 0 ? `${countWithNoun(daysLate, 'day')} late` : 'on time';
}

/** "Overdue fine (1 day)", "Overdue fine (3 days)". */
export function fineLabel(days: number): string {
  return `Overdue fine (${countWithNoun(days, 'day')})`;
}

/** "Has 1 book out now.", or nothing when the patron has none. */
export function booksOut(count: number | null | undefined): string {
  return count && count > 0 ? `Has ${countWithNoun(count, 'book')} out now.` : '';
}
