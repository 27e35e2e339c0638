import { css } from 'lit';

export const bookCardStyles = css`
  :host { display: block; }
  a {
    display: flex;
    flex-direction: column;
    gap: 8px;
    height: 100%;
    padding: 10px;
    border-radius: var(--tw-radius);
    color: inherit;
    text-decoration: none;
    background: var(--tw-surface);
    border: 1px solid var(--tw-line);
  }
  a:hover { border-color: var(--tw-brand-2); }
  .title {
    font-weight: 700;
    line-height: 1.3;
    display: -webkit-box;
    -webkit-line-clamp: 2;
    -webkit-box-orient: vertical;
    overflow: hidden;
  }
  .by { font-size: 13px; color: var(--tw-muted); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  .pill { align-self: flex-start; margin-top: auto; }
`;
