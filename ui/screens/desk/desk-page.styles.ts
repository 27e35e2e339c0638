import { css } from 'lit';

export const deskStyles = css`
  :host { display: block; padding: 28px 32px 40px; max-width: 1180px; }
  .eyebrow {
    margin: 0 0 4px;
    font-size: 12.5px;
    font-weight: 700;
    letter-spacing: 0.08em;
    text-transform: uppercase;
    /* The brass of the brand is too light for small text; its darker shade reads at 4.5:1. */
    color: var(--tw-warn);
  }
  .head { display: flex; gap: 24px; align-items: flex-start; justify-content: space-between; }
  h1 { font-size: 32px; }
  .lead { margin: 6px 0 0; max-width: 620px; }
  .switch {
    display: inline-flex;
    flex: none;
    padding: 4px;
    gap: 4px;
    border-radius: var(--tw-radius);
    background: var(--tw-sunken);
  }
  .switch button { min-height: 36px; padding: 6px 18px; background: transparent; }
  .switch button[aria-pressed='true'] { background: var(--tw-surface); color: var(--tw-brand); box-shadow: 0 1px 3px rgba(20, 32, 27, 0.15); }
  .steps { display: flex; flex-wrap: wrap; gap: 8px; list-style: none; margin: 20px 0; padding: 0; }
  .steps li {
    display: inline-flex;
    align-items: center;
    gap: 6px;
    padding: 4px 14px;
    border-radius: 999px;
    border: 1px solid var(--tw-line);
    color: var(--tw-muted);
    font-weight: 600;
    font-size: 14px;
  }
  .steps li.current { background: var(--tw-brand); border-color: var(--tw-brand); color: var(--tw-on-brand); }
  .steps li.done { background: var(--tw-ok-soft); border-color: transparent; color: var(--tw-brand); }
  .desk { display: grid; grid-template-columns: minmax(280px, 420px) minmax(0, 1fr); gap: 24px; align-items: start; }
  .scan-area { display: flex; flex-direction: column; gap: 12px; }
  .entry { display: flex; gap: 8px; }
  .entry input { text-transform: uppercase; letter-spacing: 0.04em; }
  .entry input::placeholder { text-transform: none; letter-spacing: 0; }
  .entry input:disabled { background: var(--tw-sunken); }
  .error {
    padding: 10px 14px;
    border-radius: var(--tw-radius);
    background: var(--tw-danger-soft);
    color: var(--tw-danger);
    font-weight: 600;
  }
  .panel {
    display: flex;
    flex-direction: column;
    gap: 14px;
    padding: 22px 24px;
    border-radius: var(--tw-radius);
    background: var(--tw-surface);
    border: 1px solid var(--tw-line);
    min-height: 240px;
  }
  .panel .spinner.dark { border-color: var(--tw-sunken); border-top-color: var(--tw-brand); }
  .instruction { margin: 0; font-size: 16px; }
  .person { display: flex; align-items: center; gap: 14px; padding: 12px 14px; border-radius: var(--tw-radius); background: var(--tw-bg); }
  .avatar {
    display: inline-flex;
    align-items: center;
    justify-content: center;
    flex: none;
    width: 44px;
    height: 44px;
    border-radius: 50%;
    background: var(--tw-brand);
    color: var(--tw-on-brand);
    font-weight: 700;
    font-size: 19px;
  }
  .who { display: flex; flex-direction: column; flex: 1; min-width: 0; }
  .small { font-size: 13.5px; }
  .book { display: flex; gap: 16px; align-items: flex-start; }
  .cover { width: 72px; flex: none; }
  .book .title { font-size: 22px; }
  .book p { margin: 4px 0 0; }
  .lines { margin: 0; display: flex; flex-direction: column; }
  .lines > div { display: flex; justify-content: space-between; gap: 16px; padding: 8px 0; border-bottom: 1px dashed var(--tw-line); }
  .lines dt { color: var(--tw-muted); }
  .lines dd { margin: 0; text-align: right; font-weight: 600; }
  .lines .total { border-bottom: none; border-top: 2px solid var(--tw-text); margin-top: 4px; }
  .lines .total dt { color: var(--tw-text); font-weight: 700; }
  .lines .fine dd { color: var(--tw-danger); }
  .note { margin: 0; color: var(--tw-muted); }
  .hold {
    display: flex;
    gap: 12px;
    padding: 12px 14px;
    border-radius: var(--tw-radius);
    background: var(--tw-accent-soft);
    color: var(--tw-text);
  }
  .hold .icon { color: var(--tw-accent); width: 24px; height: 24px; }
  .hold p { margin: 2px 0 0; }
  .receipt { display: flex; flex-direction: column; gap: 14px; }
  .big-check { display: inline-flex; width: 56px; height: 56px; color: var(--tw-ok); }
  .big-check svg { width: 100%; height: 100%; }
  .actions { display: flex; flex-wrap: wrap; gap: 10px; }

  @media (max-width: 760px) {
    :host { padding: 20px 16px 32px; }
    .head { flex-direction: column; gap: 14px; }
    h1 { font-size: 27px; }
    .desk { grid-template-columns: minmax(0, 1fr); }
    .scan-area app-scanner { max-width: 420px; width: 100%; margin: 0 auto; }
  }

  /* A printed receipt carries the receipt alone. */
  @media print {
    :host { padding: 0; }
    .head, .steps, .scan-area, .actions { display: none; }
    .desk { display: block; }
    .panel { border: none; padding: 0; }
  }
`;
