import { css } from 'lit';

export const topBarStyles = css`
  .topbar {
    display: flex;
    align-items: center;
    gap: 8px;
    padding: 8px 12px 8px 16px;
    background: var(--tw-surface);
    border-bottom: 1px solid var(--tw-line);
    flex: none;
  }
  .topbar .brand { flex: 1; }
  .bell { position: relative; width: 42px; height: 42px; padding: 0; background: none; border-radius: 50%; }
  .bell .icon { width: 24px; height: 24px; }
  .bell .badge { position: absolute; top: 2px; right: -2px; margin: 0; }
  .account { background: none; padding: 4px 6px 4px 10px; gap: 8px; font-weight: 600; min-width: 0; }
  .account .label { max-width: 180px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  @media (max-width: 759px) {
    .account .label { display: none; }
  }
`;
