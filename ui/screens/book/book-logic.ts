// The book screen's rules apart from the element: the availability lines, what the viewer may do,
// the copy pills and the checks on what staff type into the copy dialogs.

import type { BookDetails, Copy, OwnReservation } from '../../data/books';
import { formatDate, type Pill } from '../../lib/format';

export function copiesLine(available: number, copies: number): string {
  return `${available} of ${copies} available`;
}

/** "{n} on the hold shelf for reservations." and "{n} people waiting.", or null when neither applies. */
export function holdLine(held: number, waiting: number): string | null {
  const parts: string[] = [];
  if (held > 0) parts.push(`${held} on the hold shelf for reservations.`);
  if (waiting > 0) parts.push(`${waiting} ${waiting === 1 ? 'person' : 'people'} waiting.`);
  return parts.length ? parts.join(' ') : null;
}

export function reservationBox(reservation: OwnReservation): { title: string; text: string } {
  if (reservation.status === 'ready') {
    return {
      title: 'Ready for pickup',
      text: `A copy is on the hold shelf for you until ${formatDate(reservation.expires_at)}. Show your card at the QR Desk.`,
    };
  }
  return { title: `Reserved · you're #${reservation.rank ?? '?'} in line`, text: "We'll hold the next copy that comes back for you." };
}

export interface Actions {
  /** The due date text when the viewer has the book on loan; the other actions are then left out. */
  dueDate: string | null;
  borrowEnabled: boolean;
  /** The reserve button's label, or null when the viewer gets none. */
  reserveLabel: string | null;
  allOut: boolean;
}

export function actionsFor(details: Pick<BookDetails, 'data' | 'my_loan' | 'my_reservation'>, staff: boolean): Actions {
  if (details.my_loan) return { dueDate: formatDate(details.my_loan.due_at), borrowEnabled: false, reserveLabel: null, allOut: false };
  const available = details.data.available_count > 0;
  const reservation = details.my_reservation;
  return {
    dueDate: null,
    borrowEnabled: available || reservation?.status === 'ready',
    reserveLabel: staff || reservation ? null : available ? 'Reserve & hold for pickup' : 'Join the queue',
    allOut: !available && !reservation,
  };
}

export function copyPill(copy: Copy): Pill {
  if (copy.withdrawn) return { tone: 'info', text: 'Withdrawn' };
  if (copy.on_loan) return { tone: 'warn', text: `On loan · due ${formatDate(copy.due_at)}` };
  return { tone: 'ok', text: 'On shelf' };
}

/** The number of copies to add, or null when the entry is empty, not whole or below 1. */
export function copyCount(entry: string | null): number | null {
  if (entry === null || entry.trim() === '') return null;
  const n = Number(entry);
  return Number.isInteger(n) && n >= 1 ? n : null;
}

export function copiesAddedText(n: number): string {
  return n === 1 ? '1 copy added' : `${n} copies added`;
}

/** The new accession number to send, or null when nothing should be sent. */
export function renumberTo(entry: string | null, current: string): string | null {
  if (entry === null) return null;
  const trimmed = entry.trim();
  if (!trimmed || trimmed.toUpperCase() === current.trim().toUpperCase()) return null;
  return trimmed;
}
