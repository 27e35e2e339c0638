// Display rules shared by every screen, so that a date, an amount or a loan's state reads the same
// everywhere.

export type DateInput = Date | string | null | undefined;
export type Tone = 'ok' | 'warn' | 'danger' | 'info';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const DAY_MS = 86_400_000;

/** A date-only text is local midnight of that day; other texts are local date and time. */
export function readDate(value: DateInput): Date | null {
  if (value == null || value === '') return null;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?/.exec(value.trim());
  if (m) {
    const [, y, mo, d, h, mi, s] = m;
    return new Date(Number(y), Number(mo) - 1, Number(d), Number(h ?? 0), Number(mi ?? 0), Number(s ?? 0));
  }
  const parsed = new Date(value);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

function midnight(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** Whole days from today's local midnight to the given day's (negative for past days). */
export function daysFromToday(value: DateInput, now: Date = new Date()): number | null {
  const d = readDate(value);
  if (!d) return null;
  return Math.round((midnight(d) - midnight(now)) / DAY_MS);
}

export function formatShortDate(value: DateInput): string {
  const d = readDate(value);
  return d ? `${MONTHS[d.getMonth()]} ${d.getDate()}` : '—';
}

export function formatDate(value: DateInput): string {
  const d = readDate(value);
  return d ? `${MONTHS[d.getMonth()]} ${d.getDate()}, ${d.getFullYear()}` : '—';
}

export function formatDateTime(value: DateInput): string {
  const d = readDate(value);
  if (!d) return '—';
  const hour = d.getHours() % 12 === 0 ? 12 : d.getHours() % 12;
  const minutes = String(d.getMinutes()).padStart(2, '0');
  return `${formatDate(d)}, ${hour}:${minutes} ${d.getHours() < 12 ? 'AM' : 'PM'}`;
}

/** "Today", "Yesterday", or the short date. */
export function relativeDay(value: DateInput, now: Date = new Date()): string {
  const days = daysFromToday(value, now);
  if (days === null) return '—';
  if (days === 0) return 'Today';
  if (days === -1) return 'Yesterday';
  return formatShortDate(value);
}

export interface LoanLike {
  returned_at?: string | null;
  due_at?: string | null;
}

export interface Pill {
  tone: Tone;
  text: string;
}

export function countWithNoun(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

export function loanState(loan: LoanLike, now: Date = new Date()): Pill {
  if (loan.returned_at) return { tone: 'ok', text: `Returned ${formatShortDate(loan.returned_at)}` };
  const d = daysFromToday(loan.due_at, now) ?? 0;
  if (d < 0) return { tone: 'danger', text: `Past due (${countWithNoun(-d, 'day')})` };
  if (d === 0) return { tone: 'warn', text: 'Due today' };
  if (d <= 2) return { tone: 'warn', text: `Due in ${countWithNoun(d, 'day')}` };
  return { tone: 'ok', text: `Due ${formatShortDate(loan.due_at)}` };
}

export function money(amount: number | string | null | undefined, symbol = '₱'): string {
  const value = Number(amount ?? 0);
  const safe = Number.isFinite(value) ? value : 0;
  return symbol + safe.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

export function greeting(hour: number = new Date().getHours()): string {
  if (hour < 12) return 'Magandang umaga';
  if (hour < 18) return 'Magandang hapon';
  return 'Magandang gabi';
}

// prettier-ignore
export const COVER_PALETTE = [
  '#1C5443', '#2E4A7A', '#8A3B2B', '#4F6B1E', '#4B3B6B', '#2B6170', '#14616B', '#6E4A2A', '#9A3B2E',
  '#7A2E4A', '#28546E', '#2F7A5A', '#B0602A', '#3D3D3D', '#34574A', '#244E66', '#4A5560', '#5C5A2E',
] as const;

/** The 32-bit string hash (h × 31 + code unit, wrapped) behind generated covers. */
export function titleHash(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return h;
}

export function coverColour(text: string): string {
  // Math.abs on a double cannot overflow, so -2^31 stays positive.
  return COVER_PALETTE[Math.abs(titleHash(text)) % COVER_PALETTE.length] ?? COVER_PALETTE[0];
}

export function sourceLabel(source: string | null | undefined): string {
  if (source === 'openlibrary') return 'Open Library';
  if (source === 'google') return 'Google Books';
  return 'Library upload';
}

export function roleLabel(role: string | null | undefined): string {
  if (role === 'admin') return 'Administrator';
  if (role === 'librarian') return 'Librarian';
  return 'Patron';
}

export function isStaffRole(role: string | null | undefined): boolean {
  return role === 'librarian' || role === 'admin';
}

/** The avatar letter: the name without a leading title such as "Dr.". */
export function initialOf(name: string | null | undefined): string {
  const bare = (name ?? '').trim().replace(/^(?:Mrs|Ms|Mr|Dr|Prof)\.\s*/, '');
  return bare.charAt(0) || '?';
}

/** The unread badge text, or null when there is nothing to show. */
export function badgeText(unread: number): string | null {
  if (!(unread > 0)) return null;
  return unread > 99 ? '99+' : String(unread);
}
