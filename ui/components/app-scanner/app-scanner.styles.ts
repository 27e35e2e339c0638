import { css } from 'lit';

export const scannerStyles = css`
  :host { display: block; }
  .finder {
    position: relative;
    aspect-ratio: 4 / 3;
    border-radius: var(--tw-radius);
    overflow: hidden;
    background: #0d1512;
    color: #fff;
  }
  video {
    position: absolute;
    inset: 0;
    width: 100%;
    height: 100%;
    object-fit: cover;
    opacity: 0;
    transition: opacity 0.3s ease;
  }
  video.on { opacity: 1; }
  .badge {
    position: absolute;
    top: 12px;
    left: 12px;
    padding: 3px 10px;
    border-radius: 999px;
    background: rgba(0, 0, 0, 0.55);
    font-size: 12.5px;
    font-weight: 600;
  }
  .switch {
    position: absolute;
    top: 10px;
    right: 10px;
    width: 40px;
    height: 40px;
    min-height: 0;
    padding: 0;
    border-radius: 50%;
    background: rgba(0, 0, 0, 0.55);
    color: #fff;
  }
  .frame {
    position: absolute;
    left: 50%;
    top: 50%;
    transform: translate(-50%, -50%);
    width: 70%;
    aspect-ratio: 1.6;
  }
  :host([square]) .frame { width: 56%; aspect-ratio: 1; }
  .corner { position: absolute; width: 24px; height: 24px; border: 0 solid #f2c46b; }
  .corner.tl { top: 0; left: 0; border-top-width: 3px; border-left-width: 3px; }
  .corner.tr { top: 0; right: 0; border-top-width: 3px; border-right-width: 3px; }
  .corner.bl { bottom: 0; left: 0; border-bottom-width: 3px; border-left-width: 3px; }
  .corner.br { bottom: 0; right: 0; border-bottom-width: 3px; border-right-width: 3px; }
  .sweep {
    position: absolute;
    left: 8%;
    right: 8%;
    top: 12%;
    height: 2px;
    background: #f2c46b;
    box-shadow: 0 0 10px 2px rgba(242, 196, 107, 0.7);
    animation: sweep 2s ease-in-out infinite alternate;
  }
  @keyframes sweep { from { top: 12%; } to { top: 86%; } }
  @media (prefers-reduced-motion: reduce) {
    .sweep { display: none; }
    video { transition: none; }
  }
  .hint {
    position: absolute;
    left: 0;
    right: 0;
    bottom: 0;
    padding: 24px 16px 12px;
    text-align: center;
    font-size: 14px;
    background: linear-gradient(transparent, rgba(0, 0, 0, 0.65));
  }
  .retry { position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%); }
`;
