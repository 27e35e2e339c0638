import { css } from 'lit';

export const coverStyles = css`
  :host {
    display: block;
    position: relative;
    aspect-ratio: 2 / 3;
    border-radius: 6px 10px 10px 6px;
    overflow: hidden;
    font-family: var(--tw-font-ui);
    box-shadow: 0 2px 8px rgba(20, 32, 27, 0.18);
  }
  .generated {
    position: absolute;
    inset: 0;
    display: flex;
    flex-direction: column;
    gap: 6px;
    padding: 10% 10% 10% 16%;
    color: #fff;
  }
  .generated::before {
    content: '';
    position: absolute;
    top: 0;
    bottom: 0;
    left: 0;
    width: 8%;
    background: rgba(0, 0, 0, 0.22);
  }
  .type { font-size: 9px; font-weight: 700; letter-spacing: 0.08em; text-transform: uppercase; opacity: 0.85; }
  .title {
    font-family: var(--tw-font-display);
    font-weight: 600;
    font-size: 15px;
    line-height: 1.15;
    display: -webkit-box;
    -webkit-line-clamp: 5;
    -webkit-box-orient: vertical;
    overflow: hidden;
    overflow-wrap: anywhere;
  }
  .author { margin-top: auto; font-size: 11px; opacity: 0.9; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  :host([large]) .type { font-size: 12px; }
  :host([large]) .title { font-size: 24px; }
  :host([large]) .author { font-size: 14px; }
  img {
    position: absolute;
    inset: 0;
    width: 100%;
    height: 100%;
    object-fit: cover;
    opacity: 0;
    transition: opacity 0.25s ease;
  }
  img.loaded { opacity: 1; }
  /* The small list form (40 px wide) shows only the colour. */
  :host(.small) .generated > * { display: none; }
  @media (prefers-reduced-motion: reduce) {
    img { transition: none; }
  }
`;
