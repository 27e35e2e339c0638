import { css } from 'lit';

export const catalogStyles = css`
  :host { display: block; padding: 26px 32px 40px; max-width: 1280px; }
  header.top { display: flex; align-items: flex-start; justify-content: space-between; gap: 16px; margin-bottom: 16px; }
  .eyebrow { margin: 0 0 4px; font-size: 13px; font-weight: 700; letter-spacing: 0.08em; text-transform: uppercase; color: var(--tw-accent-text); }
  h1 { font-size: 32px; }
  header.top p.text { margin: 6px 0 0; max-width: 720px; color: var(--tw-muted); }
  .tabs { display: flex; gap: 6px; border-bottom: 1px solid var(--tw-line); margin-bottom: 18px; overflow-x: auto; }
  .tabs button {
    background: none;
    border: none;
    border-bottom: 3px solid transparent;
    border-radius: 0;
    padding: 10px 14px;
    color: var(--tw-muted);
    white-space: nowrap;
  }
  .tabs button[aria-pressed='true'] { color: var(--tw-brand); border-bottom-color: var(--tw-brand); }
  .search { display: flex; gap: 10px; align-items: center; flex-wrap: wrap; margin-bottom: 14px; }
  .search label.by { display: flex; align-items: center; gap: 8px; font-weight: 600; font-size: 14px; }
  select {
    font: inherit;
    padding: 9px 12px;
    border-radius: var(--tw-radius);
    border: 1px solid var(--tw-line);
    background: var(--tw-surface);
    color: var(--tw-text);
    min-height: 40px;
  }
  select:focus-visible { outline: 3px solid var(--tw-accent); outline-offset: 2px; }
  .search .query { flex: 1 1 280px; min-width: 200px; }
  .chips { display: flex; flex-wrap: wrap; gap: 8px 14px; align-items: center; margin-bottom: 16px; font-size: 14px; }
  .chips .label { font-weight: 700; }
  .group { display: flex; flex-wrap: wrap; gap: 6px; align-items: center; }
  .group .name { color: var(--tw-muted); font-size: 13px; margin-right: 2px; }
  .chip { min-height: 34px; padding: 4px 12px; font-size: 14px; background: var(--tw-surface); border: 1px solid var(--tw-line); border-radius: 999px; }
  .chip[aria-pressed='true'] { background: var(--tw-brand); color: var(--tw-on-brand); border-color: var(--tw-brand); }
  .bar { display: flex; justify-content: space-between; align-items: center; gap: 12px; margin: 4px 0 12px; min-height: 40px; }
  .count { margin: 0; font-weight: 600; }
  .views { display: flex; gap: 4px; }
  .views button { min-height: 36px; padding: 6px 10px; background: var(--tw-surface); border: 1px solid var(--tw-line); }
  .views button[aria-pressed='true'] { background: var(--tw-sunken); border-color: var(--tw-brand); }
  .progress { height: 3px; border-radius: 2px; background: var(--tw-sunken); overflow: hidden; margin-bottom: 8px; }
  .progress span { display: block; height: 100%; width: 35%; background: var(--tw-brand); animation: slide 1.1s ease-in-out infinite; }
  @keyframes slide { from { transform: translateX(-100%); } to { transform: translateX(300%); } }
  @media (prefers-reduced-motion: reduce) {
    .progress span { animation: none; width: 100%; opacity: 0.5; }
  }
  ul.grid { list-style: none; margin: 0; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(150px, 1fr)); gap: 16px; }
  ul.rows { list-style: none; margin: 0; padding: 0; display: flex; flex-direction: column; gap: 8px; }
  a.row {
    display: grid;
    grid-template-columns: 40px 1fr auto;
    gap: 14px;
    align-items: center;
    padding: 8px 12px;
    border-radius: var(--tw-radius);
    border: 1px solid var(--tw-line);
    background: var(--tw-surface);
    color: inherit;
    text-decoration: none;
  }
  a.row:hover { border-color: var(--tw-brand-2); }
  a.row app-cover { width: 40px; }
  .row-text { min-width: 0; display: flex; flex-direction: column; }
  .row-title { font-weight: 700; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
  .row-by, .row-extra { font-size: 13px; color: var(--tw-muted); overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
  .row-extra { font-family: var(--tw-font-mono); font-size: 12px; }
  .state { display: flex; flex-direction: column; align-items: center; gap: 12px; padding: 40px 16px; text-align: center; color: var(--tw-muted); }
  .state p { margin: 0; max-width: 560px; }
  .state.error { color: var(--tw-danger); }
  .spinner.dark { width: 28px; height: 28px; border-color: rgba(28, 84, 67, 0.2); border-top-color: var(--tw-brand); }
  .pager { display: flex; gap: 12px; align-items: center; justify-content: center; margin-top: 20px; }
  .info { display: flex; gap: 10px; align-items: flex-start; padding: 10px 14px; border-radius: var(--tw-radius); background: var(--tw-info-soft); color: var(--tw-info); margin-bottom: 12px; font-size: 14px; }
  .info p { margin: 0; }
  form.online { display: flex; gap: 10px; flex-wrap: wrap; margin-bottom: 14px; align-items: center; }
  form.online .query { flex: 1 1 280px; min-width: 200px; }
  .cards { list-style: none; margin: 0; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(320px, 1fr)); gap: 12px; }
  .card { display: flex; align-items: center; gap: 12px; padding: 10px; border: 1px solid var(--tw-line); border-radius: var(--tw-radius); background: var(--tw-surface); cursor: pointer; }
  .card:hover { border-color: var(--tw-brand-2); }
  .card .open { flex: 1; display: flex; gap: 12px; align-items: center; text-align: left; background: none; padding: 0; min-width: 0; font-weight: 400; justify-content: flex-start; }
  .card app-cover { width: 56px; flex: none; }
  .card .text { display: flex; flex-direction: column; gap: 4px; min-width: 0; align-items: flex-start; }
  .card .title { font-weight: 700; }
  .card .by { font-size: 13px; color: var(--tw-muted); }
  .card .end { flex: none; }
  .others { margin-top: 28px; }
  .others h2 { font-size: 22px; display: flex; gap: 10px; align-items: baseline; }
  .others h2 small { font-family: var(--tw-font-ui); font-size: 14px; font-weight: 600; color: var(--tw-muted); }
  .others > p { color: var(--tw-muted); margin: 6px 0 12px; max-width: 760px; }
  .other { display: flex; align-items: center; gap: 12px; padding: 8px 10px; border-bottom: 1px solid var(--tw-line); flex-wrap: wrap; }
  .other app-cover { width: 40px; flex: none; }
  .other .text { flex: 1 1 240px; min-width: 0; }
  .other .title { font-weight: 700; }
  .other .by { font-size: 13px; color: var(--tw-muted); }
  .other .actions { display: flex; gap: 8px; align-items: center; flex-wrap: wrap; }
  .spinner.small { width: 18px; height: 18px; border-width: 2px; border-color: rgba(28, 84, 67, 0.2); border-top-color: var(--tw-brand); }
  @media (max-width: 1099px) {
    :host { padding: 20px 20px 96px; }
    h1 { font-size: 28px; }
  }
  @media (max-width: 599px) {
    :host { padding: 16px 14px 96px; }
    header.top { flex-direction: column; }
    ul.grid { grid-template-columns: repeat(auto-fill, minmax(130px, 1fr)); gap: 12px; }
    .cards { grid-template-columns: 1fr; }
  }
`;
