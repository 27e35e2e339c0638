import { css } from 'lit';

export const tabBarStyles = css`
  .tabbar {
    display: flex;
    flex: none;
    background: var(--tw-surface);
    border-top: 1px solid var(--tw-line);
    padding-bottom: env(safe-area-inset-bottom);
  }
  .tabbar a, .tabbar button {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
    align-items: center;
    gap: 2px;
    padding: 8px 2px 6px;
    font-size: 12px;
    font-weight: 600;
    color: var(--tw-muted);
    background: none;
    border-radius: 0;
    min-height: 0;
    border: none;
  }
  .tabbar .icon { width: 24px; height: 24px; }
  .tabbar .title { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 100%; }
  .tabbar [aria-current='page'], .tabbar button.active { color: var(--tw-brand); }
`;
