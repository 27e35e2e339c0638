// The signed-in user's notices, and the unread count behind the bell's badge.

import { api, type Requester } from './client';
import { session, type Session } from './session';

export async function unreadCount(client: Requester = api): Promise<number> {
  return (await client.get<{ unread: number }>('/notifications/unread-count')).unread;
}

export function listNotifications<T = unknown>(client: Requester = api): Promise<{ data: T[]; unread: number }> {
  return client.get<{ data: T[]; unread: number }>('/notifications');
}

export function markNotificationRead<T = unknown>(id: string, client: Requester = api): Promise<{ data: T; unread: number }> {
  return client.post<{ data: T; unread: number }>(`/notifications/${encodeURIComponent(id)}/read`);
}

export function markAllNotificationsRead(client: Requester = api): Promise<unknown> {
  return client.post('/notifications/read-all');
}

/** Keeps the unread badge current while someone is signed in. */
export class NoticeCounter extends EventTarget {
  unread = 0;
  private timer: ReturnType<typeof setInterval> | null = null;

  static readonly POLL_MS = 60_000;

  constructor(
    private readonly client: Requester,
    private readonly session: Session,
  ) {
    super();
  }

  private set(unread: unknown): void {
    const value = typeof unread === 'number' && Number.isFinite(unread) ? unread : 0;
    if (value !== this.unread) {
      this.unread = value;
      this.dispatchEvent(new Event('change'));
    }
  }

  start(): void {
    this.stop();
    void this.refreshCount();
    this.timer = setInterval(() => void this.refreshCount(), NoticeCounter.POLL_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.set(0);
  }

  async refreshCount(): Promise<void> {
    if (!this.session.signedIn) return;
    try {
      const unread = await unreadCount(this.client);
      if (this.session.signedIn) this.set(unread);
    } catch {
      // The badge keeps its last value.
    }
  }

  async list<T = unknown>(): Promise<T[]> {
    const answer = await listNotifications<T>(this.client);
    this.set(answer.unread);
    return answer.data;
  }

  async markRead<T = unknown>(id: string): Promise<T> {
    const answer = await markNotificationRead<T>(id, this.client);
    this.set(answer.unread);
    return answer.data;
  }

  async markAllRead(): Promise<void> {
    await markAllNotificationsRead(this.client);
    this.set(0);
  }
}

export const notices = new NoticeCounter(api, session);
