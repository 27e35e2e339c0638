// Pieces that the rail, the top bar and the tab bar share.

import { css, html } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import { iconSvg } from '../../lib/icons';

export function icon(name: string): unknown {
  return html`<span class="icon" aria-hidden="true">${unsafeSVG(iconSvg(name))}</span>`;
}

/** The program's mark with the library's name under it. */
export function brand(libraryName: string | null | undefined): unknown {
  return html`<div class="brand">
    <img src="/icon.svg" alt="" />
    <div>
      <div class="name">Tomewright</div>
      <div class="library">${libraryName ?? 'Public Library'}</div>
    </div>
  </div>`;
}

export function notificationsLabel(unread: number, badge: string | null): string {
  return badge ? `Notifications, ${unread} unread` : 'Notifications';
}

export const frameStyles = css`
  /* The parts of the frame lay out as if they sat directly in the shell's frame. */
  :host { display: contents; }
  a { color: inherit; text-decoration: none; }

  .brand { display: flex; align-items: center; gap: 10px; min-width: 0; }
  .brand img { width: 36px; height: 36px; border-radius: 10px; flex: none; }
  .brand .name { font-weight: 700; font-size: 16px; line-height: 1.2; }
  .brand .library { font-size: 12.5px; color: var(--tw-muted); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  .brand > div { min-width: 0; }

  .avatar {
    width: 34px;
    height: 34px;
    border-radius: 50%;
    flex: none;
    display: inline-flex;
    align-items: center;
    justify-content: center;
    background: var(--tw-accent-soft);
    color: var(--tw-accent);
    font-weight: 700;
  }
  .badge {
    margin-left: auto;
    min-width: 22px;
    padding: 0 6px;
    border-radius: 999px;
    background: var(--tw-danger);
    color: #fff;
    font-size: 12px;
    font-weight: 700;
    line-height: 20px;
    text-align: center;
  }
`;
