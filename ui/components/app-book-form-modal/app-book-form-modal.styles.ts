import { css } from 'lit';

export const bookFormStyles = css`
  dialog {
    width: min(720px, calc(100vw - 24px));
    max-height: calc(100vh - 24px);
    padding: 0;
    border: none;
    border-radius: var(--tw-radius);
    background: var(--tw-surface);
    color: var(--tw-text);
    box-shadow: 0 18px 48px rgba(20, 32, 27, 0.28);
  }
  dialog::backdrop { background: rgba(20, 32, 27, 0.45); }
  form { display: flex; flex-direction: column; gap: 14px; padding: 20px 22px 22px; }
  header { display: flex; align-items: center; justify-content: space-between; gap: 12px; }
  h2 { font-size: 24px; }
  .isbn-row { display: flex; gap: 10px; align-items: flex-end; }
  .isbn-row label { flex: 1; }
  .note { margin: 0; padding: 10px 14px; border-radius: var(--tw-radius); background: var(--tw-info-soft); color: var(--tw-info); font-size: 14px; }
  .grid { display: grid; grid-template-columns: 1fr 1fr; gap: 12px 14px; }
  .wide { grid-column: 1 / -1; }
  .hint { font-weight: 400; font-size: 13px; color: var(--tw-muted); }
  .call { font-family: var(--tw-font-mono); }
  textarea {
    font: inherit;
    font-weight: 400;
    width: 100%;
    min-height: 90px;
    padding: 10px 14px;
    border-radius: var(--tw-radius);
    border: 1px solid var(--tw-line);
    background: var(--tw-surface);
    color: var(--tw-text);
    resize: vertical;
  }
  textarea:focus-visible { outline: 3px solid var(--tw-accent); outline-offset: 2px; }
  .error { padding: 10px 14px; border-radius: var(--tw-radius); background: var(--tw-danger-soft); color: var(--tw-danger); font-weight: 600; }
  .actions { display: flex; gap: 10px; justify-content: flex-end; }
  .spinner.dark { border-color: rgba(20, 32, 27, 0.2); border-top-color: currentColor; }
  @media (max-width: 599px) {
    .grid { grid-template-columns: 1fr; }
    form { padding: 16px; }
  }
`;
