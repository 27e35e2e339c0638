// The staff list screens' shared look: header, filter switch, search, table with its loading,
// empty and error rows, and the paging foot. On narrow windows each row becomes a small card.

import { css } from 'lit';

export const listStyles = css`
  :host { display: block; padding: 28px 32px 40px; }
  .eyebrow {
    margin: 0 0 4px;
    font-size: 12.5px;
    font-weight: 700;
    letter-spacing: 0.08em;
    text-transform: uppercase;
    /* The brass of the brand is too light for small text; its darker shade reads at 4.5:1. */
    color: var(--tw-warn);
  }
  .head { display: flex; gap: 24px; align-items: flex-start; justify-content: space-between; margin-bottom: 20px; }
  h1 { font-size: 32px; }
  .lead { margin: 6px 0 0; max-width: 640px; }
  .tools { display: flex; flex-wrap: wrap; gap: 12px; align-items: center; margin-bottom: 16px; }
  .filters { display: inline-flex; flex-wrap: wrap; gap: 6px; }
  .filters button { min-height: 36px; padding: 6px 14px; border: 1px solid var(--tw-line); background: var(--tw-surface); }
  .filters button[aria-pressed='true'] { background: var(--tw-brand); border-color: var(--tw-brand); color: var(--tw-on-brand); }
  .search { flex: 1 1 280px; display: flex; gap: 8px; align-items: center; }
  .search input { min-width: 0; }
  .icon-button { min-height: 40px; width: 40px; padding: 0; flex: none; }
  .progress { display: inline-flex; width: 20px; flex: none; }
  .spinner.dark { border-color: var(--tw-sunken); border-top-color: var(--tw-brand); }
  .table-wrap { background: var(--tw-surface); border: 1px solid var(--tw-line); border-radius: var(--tw-radius); overflow: hidden; }
  table { width: 100%; border-collapse: collapse; }
  th {
    text-align: left;
    font-size: 12.5px;
    text-transform: uppercase;
    letter-spacing: 0.06em;
    color: var(--tw-muted);
    padding: 10px 14px;
    background: var(--tw-bg);
    border-bottom: 1px solid var(--tw-line);
  }
  td { padding: 10px 14px; border-bottom: 1px solid var(--tw-line); vertical-align: top; }
  tr:last-child td { border-bottom: none; }
  td .sub { display: block; font-size: 13px; color: var(--tw-muted); }
  td a { color: var(--tw-brand); font-weight: 600; }
  td.date { white-space: nowrap; }
  td.state { text-align: center; padding: 28px 14px; color: var(--tw-muted); }
  td.state p { margin: 0 0 10px; }
  table[aria-busy='true'] tbody { opacity: 0.6; }
  .foot { display: flex; flex-wrap: wrap; gap: 12px; align-items: center; justify-content: space-between; margin-top: 12px; }
  .foot p { margin: 0; color: var(--tw-muted); }
  .pager { display: inline-flex; gap: 8px; align-items: center; }

  @media (max-width: 760px) {
    :host { padding: 20px 16px 32px; }
    .head { flex-direction: column; gap: 14px; }
    h1 { font-size: 27px; }
    thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
    tbody tr { display: block; padding: 10px 14px; border-bottom: 1px solid var(--tw-line); }
    tbody tr:last-child { border-bottom: none; }
    td { display: flex; gap: 12px; padding: 4px 0; border: none; }
    td[data-label]::before {
      content: attr(data-label);
      flex: 0 0 96px;
      font-size: 12.5px;
      font-weight: 600;
      color: var(--tw-muted);
    }
    td.state { display: block; }
  }
`;
