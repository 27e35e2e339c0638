import { css } from 'lit';

export const bookDetailStyles = css`
  :host { display: block; padding: 22px 32px 40px; max-width: 1180px; }
  .back { margin-bottom: 14px; }
  .book { display: grid; grid-template-columns: 220px 1fr; gap: 28px; align-items: start; }
  .cover app-cover { width: 220px; }
  .eyebrow { margin: 0 0 4px; font-size: 13px; font-weight: 700; letter-spacing: 0.08em; text-transform: uppercase; color: var(--tw-accent-text); }
  h1 { font-size: 32px; }
  .author { margin: 4px 0 16px; color: var(--tw-muted); font-size: 17px; }
  dl.facts { display: grid; grid-template-columns: repeat(auto-fill, minmax(180px, 1fr)); gap: 12px 20px; margin: 0 0 16px; }
  dl.facts div { display: flex; flex-direction: column; gap: 2px; }
  dt { font-size: 12.5px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.05em; color: var(--tw-muted); }
  dd { margin: 0; }
  .description { margin: 0 0 16px; max-width: 720px; white-space: pre-line; }
  .qr-box { display: flex; gap: 12px; padding: 12px 16px; border-radius: var(--tw-radius); background: var(--tw-sunken); margin-bottom: 14px; }
  .qr-box h2 { font-family: var(--tw-font-ui); font-size: 15px; font-weight: 700; }
  .qr-box p { margin: 2px 0 0; font-size: 14px; color: var(--tw-muted); }
  .holds { margin: 0 0 12px; font-size: 14px; color: var(--tw-muted); }
  .mine { padding: 12px 16px; border-radius: var(--tw-radius); background: var(--tw-accent-soft); border-left: 4px solid var(--tw-accent); margin-bottom: 14px; display: flex; flex-direction: column; gap: 8px; align-items: flex-start; }
  .mine strong { font-size: 16px; }
  .mine p { margin: 0; }
  .actions { display: flex; gap: 10px; flex-wrap: wrap; align-items: center; }
  .all-out { margin: 10px 0 0; color: var(--tw-muted); font-size: 14px; }
  .copies { margin-top: 32px; border-top: 1px solid var(--tw-line); padding-top: 22px; }
  .copies header { display: flex; justify-content: space-between; align-items: center; flex-wrap: wrap; gap: 12px; margin-bottom: 14px; }
  .copies h2 { font-size: 24px; }
  .copies .buttons { display: flex; gap: 8px; flex-wrap: wrap; }
  ul.labels { list-style: none; margin: 0; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(260px, 1fr)); gap: 12px; }
  .label { display: flex; gap: 14px; padding: 12px; border-radius: var(--tw-radius); border: 1px solid var(--tw-line); background: var(--tw-surface); }
  .label.withdrawn { opacity: 0.6; }
  .label app-qr-code { width: 92px; flex: none; border: 1px solid var(--tw-line); border-radius: 6px; }
  .label .text { display: flex; flex-direction: column; gap: 6px; align-items: flex-start; min-width: 0; }
  .label .code { font-family: var(--tw-font-mono); font-weight: 600; }
  .label .condition { font-size: 13px; color: var(--tw-muted); }
  .label .links { display: flex; gap: 12px; flex-wrap: wrap; margin-top: auto; }
  .state { display: flex; flex-direction: column; align-items: center; gap: 12px; padding: 60px 16px; color: var(--tw-muted); text-align: center; }
  .spinner.dark { width: 28px; height: 28px; border-color: rgba(28, 84, 67, 0.2); border-top-color: var(--tw-brand); }
  button.danger-ghost { background: transparent; border-color: var(--tw-danger); color: var(--tw-danger); }
  @media (max-width: 1099px) {
    :host { padding: 18px 20px 96px; }
  }
  @media (max-width: 699px) {
    .book { grid-template-columns: 1fr; }
    .cover app-cover { width: 150px; }
    h1 { font-size: 26px; }
  }
`;
