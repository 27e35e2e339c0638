import { css } from 'lit';

export const loginStyles = css`
  :host { display: flex; min-height: 100%; background: var(--tw-surface); }
  .art {
    flex: 1 1 50%;
    display: flex;
    flex-direction: column;
    gap: 22px;
    padding: 40px 48px 0;
    background: var(--tw-brand);
    color: #fff;
    overflow: hidden;
  }
  .art .brand { display: flex; align-items: center; gap: 12px; }
  .art .mark { width: 48px; height: 48px; border-radius: 14px; background: rgba(255, 255, 255, 0.92); padding: 5px; }
  .art .mark img { width: 100%; height: 100%; }
  .art .name { font-weight: 700; font-size: 19px; line-height: 1.2; }
  .art .line { font-size: 13px; opacity: 0.8; }
  .art h1 { font-size: 46px; margin-top: auto; max-width: 520px; }
  .art p { margin: 0; max-width: 460px; font-size: 16.5px; opacity: 0.88; }
  .spines { display: flex; align-items: flex-end; gap: 10px; height: 140px; margin-top: 12px; flex: none; }
  .spines span { width: 26px; border-radius: 4px 4px 0 0; background: var(--tw-text); opacity: 0.28; }
  .side { flex: 1 1 50%; display: flex; justify-content: center; padding: 40px 24px; overflow-y: auto; }
  form { width: 100%; max-width: 480px; display: flex; flex-direction: column; gap: 16px; margin: auto 0; }
  .kicker { font-size: 13px; font-weight: 700; letter-spacing: 0.08em; text-transform: uppercase; color: var(--tw-accent); margin: 0; }
  h2 { font-size: 34px; }
  .scan { min-height: 56px; font-size: 17px; width: 100%; }
  .scan .icon { width: 24px; height: 24px; }
  .or { text-align: center; color: var(--tw-muted); margin: -6px 0 0; font-size: 14px; }
  .number {
    font-family: var(--tw-font-mono);
    font-size: 22px;
    text-align: center;
    text-transform: uppercase;
    letter-spacing: 0.04em;
    padding: 14px;
  }
  .hint { margin: -6px 0 0; font-size: 13.5px; color: var(--tw-muted); }
  .error {
    padding: 10px 14px;
    border-radius: var(--tw-radius);
    background: var(--tw-danger-soft);
    color: var(--tw-danger);
    font-weight: 600;
  }
  .demo { padding: 12px 14px; border-radius: var(--tw-radius); background: var(--tw-accent-soft); font-size: 14px; }
  .demo p { margin: 0 0 8px; }
  .chips { display: flex; flex-wrap: wrap; gap: 6px; }
  .chip {
    flex-direction: column;
    align-items: flex-start;
    gap: 0;
    min-height: 0;
    padding: 6px 10px;
    background: var(--tw-surface);
    border: 1px solid var(--tw-line);
    font-weight: 600;
    text-align: left;
  }
  .chip .mono { font-size: 13px; }
  .chip small { font-weight: 400; font-size: 12px; color: var(--tw-muted); }
  .chip[aria-pressed='true'] { border-color: var(--tw-brand); box-shadow: inset 0 0 0 1px var(--tw-brand); background: var(--tw-ok-soft); }
  .submit { min-height: 52px; font-size: 17px; }
  .server { font-size: 14px; color: var(--tw-muted); text-align: center; border-top: 1px solid var(--tw-line); padding-top: 14px; }
  .server-form { display: flex; flex-direction: column; gap: 10px; text-align: left; }
  .server-form .row { display: flex; gap: 8px; flex-wrap: wrap; }
  @media (max-width: 759px) {
    :host { flex-direction: column; }
    .art { flex: none; padding: 24px 24px 28px; gap: 14px; }
    .art h1 { font-size: 30px; margin-top: 8px; }
    .spines { display: none; }
    .side { flex: none; padding: 24px 18px 32px; }
    h2 { font-size: 28px; }
  }
`;
