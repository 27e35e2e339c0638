// The first screen of a signed-out program, built for a shared library tablet: scan the card or type
// the Control Number; staff add their password. It also chooses where the data lives.

import { html, LitElement, nothing } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import '../../components/app-scanner/app-scanner';
import { demoCards, resetDemoData, type DemoCard } from '../../data/demo';
import { errorText } from '../../data/errors';
import { serverAddress, useDataOnDevice, useServer, usesDataOnDevice } from '../../data/service-address';
import { session } from '../../data/session';
import { KEYS, readKey, writeKey } from '../../data/storage';
import { isStaffRole, roleLabel } from '../../lib/format';
import { iconSvg } from '../../lib/icons';
import { sharedStyles } from '../../lib/styles';
import { loginStyles } from './login-page.styles';

export const FORMAT_TEXT = 'Control Number should look like VELM2026-00001: letters, year, dash, 5 digits.';
export const RESET_QUESTION = 'Reset the demo data on this device? Loans, bookmarks and changes made here will be lost.';
const SPINES = [60, 90, 72, 110, 84, 130, 66, 98, 120, 76, 104, 88];

/** The number part (before a card code's signature) must be 4 to 32 of A–Z, 0–9 and "-". */
export function numberLooksRight(entry: string): boolean {
  const dot = entry.indexOf('.');
  const number = dot < 0 ? entry : entry.slice(0, dot);
  return /^[A-Z0-9-]{4,32}$/.test(number);
}

/** The small line of a demo chip. */
export function chipDetail(card: DemoCard): string {
  if (isStaffRole(card.role)) return `${card.name} · ${roleLabel(card.role)} (password)`;
  if (card.category) return `${card.name} · ${card.category}`;
  return card.name;
}

export class LoginPage extends LitElement {
  static override properties = {
    number: { state: true },
    password: { state: true },
    serverUrl: { state: true },
    demo: { state: true },
    passwordNeeded: { state: true },
    scanning: { state: true },
    busy: { state: true },
    serverFormShown: { state: true },
    error: { state: true },
  };

  static override styles = [sharedStyles, loginStyles];

  declare number: string;
  declare password: string;
  declare serverUrl: string;
  declare demo: DemoCard[];
  declare passwordNeeded: boolean;
  declare scanning: boolean;
  declare busy: boolean;
  declare serverFormShown: boolean;
  declare error: string;

  constructor() {
    super();
    this.number = readKey(KEYS.lastNumber) ?? '';
    this.password = '';
    this.serverUrl = usesDataOnDevice() ? '' : serverAddress();
    this.demo = [];
    this.passwordNeeded = false;
    this.scanning = false;
    this.busy = false;
    this.serverFormShown = false;
    this.error = '';
  }

  override connectedCallback(): void {
    super.connectedCallback();
    void this.loadDemo();
  }

  async loadDemo(): Promise<void> {
    try {
      this.demo = await demoCards();
      const first = this.demo[0];
      if (!this.number && first) this.number = first.library_number;
    } catch {
      this.demo = [];
    }
  }

  private setNumber(value: string): void {
    this.number = value;
    if (this.passwordNeeded) {
      this.passwordNeeded = false;
      this.password = '';
    }
  }

  private pickCard(card: DemoCard): void {
    this.setNumber(card.library_number);
    if (isStaffRole(card.role)) {
      this.passwordNeeded = true;
      this.error = '';
      void this.updateComplete.then(() => this.renderRoot.querySelector<HTMLInputElement>('input[type=password]')?.focus());
    } else {
      void this.submit();
    }
  }

  private onScanned(text: string): void {
    this.number = text.toUpperCase();
    this.scanning = false;
    void this.submit();
  }

  async submit(): Promise<void> {
    if (this.busy) return;
    const entry = this.number.trim().toUpperCase();
    this.error = '';
    if (!numberLooksRight(entry)) {
      this.error = FORMAT_TEXT;
      return;
    }
    this.busy = true;
    try {
      const result = await session.login(entry, this.passwordNeeded ? this.password : null);
      if (result === 'password') {
        this.passwordNeeded = true;
        await this.updateComplete;
        this.renderRoot.querySelector<HTMLInputElement>('input[type=password]')?.focus();
        return;
      }
      // The shell moves on to the home screen when the session reports the sign-in.
      this.password = '';
      writeKey(KEYS.lastNumber, entry);
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.busy = false;
    }
  }

  private saveServer(): void {
    useServer(this.serverUrl);
    this.serverUrl = usesDataOnDevice() ? '' : serverAddress();
    this.serverFormShown = false;
    void this.loadDemo();
  }

  private useDemoData(): void {
    useDataOnDevice();
    this.serverUrl = '';
    this.serverFormShown = false;
    this.error = '';
    void this.loadDemo();
  }

  private async resetDemo(): Promise<void> {
    if (!window.confirm(RESET_QUESTION)) return;
    try {
      await resetDemoData();
    } catch (failure) {
      this.error = errorText(failure);
      return;
    }
    this.setNumber('');
    this.demo = [];
    await this.loadDemo();
  }

  private renderServerArea(): unknown {
    if (this.serverFormShown) {
      return html`<div class="server-form">
        <label class="field">
          Library server address
          <input
            type="url"
            inputmode="url"
            placeholder="http://192.168.1.20:8000/api"
            autocomplete="off"
            spellcheck="false"
            .value=${this.serverUrl}
            @input=${(event: Event) => (this.serverUrl = (event.target as HTMLInputElement).value)}
          />
        </label>
        <p class="hint">The address of the PC running the Tomewright server, ending in /api.</p>
        <div class="row">
          <button type="button" class="primary" ?disabled=${!this.serverUrl.trim()} @click=${() => this.saveServer()}>Save</button>
          ${
            usesDataOnDevice()
              ? nothing
              : html`<button type="button" class="ghost" @click=${() => this.useDemoData()}>Use demo data on this device</button>`
          }
          <button type="button" class="ghost" @click=${() => (this.serverFormShown = false)}>Cancel</button>
        </div>
      </div>`;
    }
    if (usesDataOnDevice()) {
      return html`Using the demo data on this device — no internet server needed.<br />
        <button type="button" class="link" @click=${() => (this.serverFormShown = true)}>Use a library server</button> ·
        <button type="button" class="link" @click=${() => void this.resetDemo()}>Reset demo data</button>`;
    }
    return html`<button type="button" class="link" @click=${() => (this.serverFormShown = true)}>
      Server: ${serverAddress()}
    </button>`;
  }

  protected override render(): unknown {
    const entry = this.number.trim().toUpperCase();
    return html`
      <section class="art">
        <div class="brand">
          <span class="mark"><img src="/icon.svg" alt="" /></span>
          <div>
            <div class="name">Tomewright</div>
            <div class="line">Public Library · Tablet</div>
          </div>
        </div>
        <h1>Your library's eBooks,<br />on one tablet.</h1>
        <p>Read eBooks, local history and ordinances on the tablet. Borrow physical books with a quick QR scan.</p>
        <div class="spines" aria-hidden="true">${SPINES.map((height) => html`<span style="height:${height}px"></span>`)}</div>
      </section>
      <div class="side">
        <form
          novalidate
          @submit=${(event: Event) => {
            event.preventDefault();
            void this.submit();
          }}
        >
          <p class="kicker">Sign in</p>
          <h2>Welcome to the library</h2>
          ${
            this.scanning
              ? html`<app-scanner
                  mode="Tablet camera"
                  label="Hold the barcode or QR on your library card inside the frame"
                  @scanned=${(event: CustomEvent<string>) => this.onScanned(event.detail)}
                ></app-scanner>
                <button type="button" class="ghost" @click=${() => (this.scanning = false)}>Cancel scan</button>`
              : html`<button type="button" class="primary scan" @click=${() => (this.scanning = true)}>
                  <span class="icon" aria-hidden="true">${unsafeSVG(iconSvg('scan-outline'))}</span>Scan library card
                </button>
                <p class="or">or type your Control Number</p>`
          }
          <label class="field">
            Control Number
            <input
              class="number"
              name="library_number"
              placeholder="VELM2026-00001"
              autocomplete="off"
              autocapitalize="characters"
              autocorrect="off"
              spellcheck="false"
              .value=${this.number}
              @input=${(event: Event) => this.setNumber((event.target as HTMLInputElement).value)}
            />
          </label>
          ${
            this.passwordNeeded
              ? html`<label class="field">
                Librarian password
                <input
                  type="password"
                  name="password"
                  autocomplete="current-password"
                  .value=${this.password}
                  @input=${(event: Event) => (this.password = (event.target as HTMLInputElement).value)}
                />
              </label>`
              : html`<p class="hint">Use the Control # printed on your library card. No password needed.</p>`
          }
          ${this.error ? html`<div class="error" role="alert">${this.error}</div>` : nothing}
          ${
            this.demo.length
              ? html`<div class="demo">
                <p><strong>Demo library cards</strong> — tap one to sign in.</p>
                <div class="chips">
                  ${this.demo.map(
                    (card) => html`<button
                      type="button"
                      class="chip"
                      aria-pressed=${card.library_number === entry ? 'true' : 'false'}
                      @click=${() => this.pickCard(card)}
                    >
                      <span class="mono">${card.library_number}</span><small>${chipDetail(card)}</small>
                    </button>`,
                  )}
                </div>
              </div>`
              : nothing
          }
          <button type="submit" class="primary submit" ?disabled=${this.busy} aria-busy=${this.busy ? 'true' : 'false'}>
            ${
              this.busy
                ? html`<span class="spinner" role="progressbar" aria-label="Signing in"></span>`
                : this.passwordNeeded
                  ? 'Sign in'
                  : 'Start reading'
            }
          </button>
          <div class="server">${this.renderServerArea()}</div>
        </form>
      </div>
    `;
  }
}
customElements.define('login-page', LoginPage);
export default LoginPage;

declare global {
  interface HTMLElementTagNameMap {
    'login-page': LoginPage;
  }
}
