import { css } from 'lit';

export const railStyles = css`
  .rail {
    width: var(--tw-rail-width);
    flex: none;
    display: flex;
    flex-direction: column;
    gap: 4px;
    padding: 18px 12px 14px;
    background: var(--tw-surface);
    border-right: 1px solid var(--tw-line);
    overflow-y: auto;
  }
  .rail .brand { padding: 0 8px 16px; }
  .rail nav { display: flex; flex-direction: column; gap: 2px; }
  .rail a.item {
    display: flex;
    align-items: center;
    gap: 12px;
    padding: 9px 12px;
    border-radius: 10px;
    font-weight: 500;
    color: var(--tw-muted);
  }
  .rail a.item:hover { background: var(--tw-bg); color: var(--tw-text); }
  .rail a.item[aria-current='page'] { background: var(--tw-brand); color: var(--tw-on-brand); }
  .rail .notices { margin-top: 10px; border-top: 1px solid var(--tw-line); padding-top: 10px; }
  .rail .foot { margin-top: auto; border-top: 1px solid var(--tw-line); padding: 12px 8px 0; display: flex; flex-direction: column; gap: 10px; }
  .who { display: flex; align-items: center; gap: 10px; min-width: 0; }
  .who .name { font-weight: 700; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  .who .number { font-family: var(--tw-font-mono); font-size: 12px; color: var(--tw-muted); }
  .who > div { min-width: 0; }
  .rail .signout { justify-content: flex-start; padding: 6px 4px; background: none; color: var(--tw-danger); min-height: 0; }
`;
