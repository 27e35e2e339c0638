// Stands in for a screen that this build does not have yet: a plain page with its title.

import { css, html, LitElement } from 'lit';
import { sharedStyles } from '../../lib/styles';

export class PlaceholderPage extends LitElement {
  static override properties = { heading: { type: String } };
  static override styles = [
    sharedStyles,
    css`
      :host { display: block; padding: 28px 32px; }
      h1 { font-size: 30px; }
    `,
  ];

  declare heading: string;

  constructor() {
    super();
    this.heading = '';
  }

  protected override render(): unknown {
    return html`<h1>${this.heading}</h1>`;
  }
}
customElements.define('placeholder-page', PlaceholderPage);
export default PlaceholderPage;
