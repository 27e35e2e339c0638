import { css } from 'lit';

export const dialogStyles = css`
  dialog {
    border: none;
    border-radius: var(--tw-radius);
    padding: 0;
    width: min(420px, calc(100vw - 32px));
    background: var(--tw-surface);
    color: var(--tw-text);
    box-shadow: 0 18px 48px rgba(20, 32, 27, 0.28);
  }
  dialog.sheet {
    margin: auto auto 16px;
    width: min(480px, calc(100vw - 24px));
  }
  dialog::backdrop { background: rgba(20, 32, 27, 0.45); }
  form { display: flex; flex-direction: column; gap: 14px; padding: 20px; margin: 0; }
  h2 { font-size: 21px; }
  .sub { margin-top: -8px; color: var(--tw-muted); font-size: 14px; }
  p { margin: 0; }
  .actions { display: flex; justify-content: flex-end; gap: 8px; flex-wrap: wrap; }
  fieldset { border: none; margin: 0; padding: 0; display: flex; flex-direction: column; gap: 4px; }
  .option { display: flex; align-items: center; gap: 10px; padding: 8px 4px; font-weight: 500; cursor: pointer; }
  .option input { width: auto; accent-color: var(--tw-brand); }
  .sheet-list { display: flex; flex-direction: column; gap: 4px; }
  .sheet-list button {
    justify-content: flex-start;
    background: transparent;
    font-weight: 500;
    width: 100%;
  }
  .sheet-list button:hover { background: var(--tw-sunken); }
  .sheet-list button.destructive { color: var(--tw-danger); }
  .sheet-list button.cancel { justify-content: center; border-top: 1px solid var(--tw-line); border-radius: 0 0 var(--tw-radius) var(--tw-radius); }
`;
