import { css } from 'lit';

export const toasterStyles = css`
  :host {
    position: fixed;
    left: 50%;
    bottom: calc(24px + var(--tw-toast-offset, 0px));
    transform: translateX(-50%);
    z-index: 900;
    display: flex;
    flex-direction: column;
    align-items: center;
    gap: 8px;
    pointer-events: none;
    font-family: var(--tw-font-ui);
  }
  .toast {
    max-width: min(520px, calc(100vw - 32px));
    padding: 12px 18px;
    border-radius: var(--tw-radius);
    background: var(--tw-text);
    color: #fff;
    font-weight: 500;
    box-shadow: 0 8px 24px rgba(20, 32, 27, 0.25);
  }
  .toast.success { background: var(--tw-ok); }
  .toast.danger { background: var(--tw-danger); }
`;
