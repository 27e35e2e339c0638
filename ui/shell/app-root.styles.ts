import { css } from 'lit';

export const appRootStyles = css`
  :host { display: block; height: 100vh; }
  .frame { display: flex; height: 100%; }
  .frame.compact { flex-direction: column; }
  main { flex: 1; min-width: 0; min-height: 0; overflow: auto; position: relative; }
  main:focus { outline: none; }

  /* Paper gets the screen alone, not the navigation around it. */
  @media print {
    :host { height: auto; }
    .frame { display: block; height: auto; }
    .frame > :not(main) { display: none; }
    main { overflow: visible; }
  }
`;
