// Styles that every component shares inside its shadow root: buttons, fields, pills, headings.

import { css } from 'lit';

export const sharedStyles = css`
  :host {
    font-family: var(--tw-font-ui);
    color: var(--tw-text);
  }
  * { box-sizing: border-box; }
  h1, h2, h3 {
    font-family: var(--tw-font-display);
    font-weight: 600;
    line-height: 1.2;
    margin: 0;
  }
  .mono { font-family: var(--tw-font-mono); }
  .muted { color: var(--tw-muted); }
  .icon {
    display: inline-flex;
    width: 1.25em;
    height: 1.25em;
    flex: none;
  }
  .icon svg { width: 100%; height: 100%; }

  button, .button {
    font: inherit;
    font-weight: 600;
    display: inline-flex;
    align-items: center;
    justify-content: center;
    gap: 8px;
    min-height: 40px;
    padding: 8px 18px;
    border-radius: var(--tw-radius);
    border: 1px solid transparent;
    cursor: pointer;
    text-decoration: none;
    background: var(--tw-sunken);
    color: var(--tw-text);
  }
  button:disabled { opacity: 0.55; cursor: default; }
  button.primary { background: var(--tw-brand); color: var(--tw-on-brand); }
  button.primary:hover:not(:disabled) { background: var(--tw-brand-2); }
  button.danger { background: var(--tw-danger); color: #fff; }
  button.ghost { background: transparent; border-color: var(--tw-line); }
  button.link {
    background: none;
    border: none;
    min-height: 0;
    padding: 0;
    color: var(--tw-brand);
    font-weight: 600;
    text-decoration: underline;
    text-underline-offset: 2px;
  }
  button:focus-visible, a:focus-visible, input:focus-visible, [tabindex]:focus-visible {
    outline: 3px solid var(--tw-accent);
    outline-offset: 2px;
  }

  label.field { display: flex; flex-direction: column; gap: 6px; font-weight: 600; }
  input {
    font: inherit;
    font-weight: 400;
    width: 100%;
    padding: 10px 14px;
    border-radius: var(--tw-radius);
    border: 1px solid var(--tw-line);
    background: var(--tw-surface);
    color: var(--tw-text);
  }
  input:focus { border-color: var(--tw-brand); }

  .pill {
    display: inline-flex;
    align-items: center;
    padding: 2px 10px;
    border-radius: 999px;
    font-size: 12.5px;
    font-weight: 600;
    white-space: nowrap;
  }
  .pill.ok { background: var(--tw-ok-soft); color: var(--tw-ok-text); }
  .pill.warn { background: var(--tw-warn-soft); color: var(--tw-warn-text); }
  .pill.danger { background: var(--tw-danger-soft); color: var(--tw-danger); }
  .pill.info { background: var(--tw-info-soft); color: var(--tw-info); }

  .spinner {
    display: inline-block;
    width: 20px;
    height: 20px;
    border-radius: 50%;
    border: 3px solid rgba(255, 255, 255, 0.35);
    border-top-color: currentColor;
    animation: spin 900ms linear infinite;
  }
  @keyframes spin { to { transform: rotate(360deg); } }
  @media (prefers-reduced-motion: reduce) {
    .spinner { animation: none; }
  }
  .visually-hidden {
    position: absolute;
    width: 1px;
    height: 1px;
    overflow: hidden;
    clip: rect(0 0 0 0);
    white-space: nowrap;
  }
`;
