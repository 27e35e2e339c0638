// The camera viewfinder that reads library-card codes and book QR labels. It only reports text;
// what the text means is the caller's business, and every caller also offers a typed entry.

import { html, LitElement, nothing, type PropertyValues } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import type { ReaderOptions } from 'zxing-wasm/reader';
import wasmUrl from 'zxing-wasm/reader/zxing_reader.wasm?url';
import { iconSvg } from '../../lib/icons';
import { sharedStyles } from '../../lib/styles';
import { scannerStyles } from './app-scanner.styles';

export const SCAN_INTERVAL_MS = 150;
export const REPEAT_WINDOW_MS = 3000;

export const CAMERA_MISSING = 'Camera not available here. Type the code below instead.';
export const CAMERA_DENIED = 'Camera permission was denied. Allow camera access, or type the code below.';
export const CAMERA_FAILED = 'Could not start the camera. Type the code below instead.';

const READER_OPTIONS: ReaderOptions = {
  formats: ['QRCode', 'Code128', 'Code39', 'Code93', 'Codabar', 'EAN13', 'EAN8', 'UPCA', 'UPCE', 'ITF'],
  tryHarder: true,
  maxNumberOfSymbols: 1,
};

type Decoder = typeof import('zxing-wasm/reader');
let decoder: Promise<Decoder> | null = null;

/**
 * The decoder loads on the first scan, not at start-up. Its WebAssembly module comes with the
 * program; it is never fetched from elsewhere.
 */
function loadDecoder(): Promise<Decoder> {
  decoder ??= import('zxing-wasm/reader').then(async (module) => {
    await module.prepareZXingModule({
      overrides: { locateFile: (path: string, prefix: string) => (path.endsWith('.wasm') ? wasmUrl : prefix + path) },
      fireImmediately: true,
    });
    return module;
  });
  decoder.catch(() => (decoder = null));
  return decoder;
}

/** Drops a text seen again within the repeat window; remembers the rest. */
export class RepeatFilter {
  private lastText = '';
  private lastTime = 0;

  accept(text: string, now: number): boolean {
    if (text === this.lastText && now - this.lastTime < REPEAT_WINDOW_MS) return false;
    this.lastText = text;
    this.lastTime = now;
    return true;
  }
}

type Facing = 'environment' | 'user';

export class AppScanner extends LitElement {
  static override properties = {
    active: { type: Boolean },
    mode: { type: String },
    label: { type: String },
    square: { type: Boolean, reflect: true },
    running: { state: true },
    problem: { state: true },
  };

  static override styles = [sharedStyles, scannerStyles];

  declare active: boolean;
  declare mode: string;
  declare label: string;
  declare square: boolean;
  declare running: boolean;
  declare problem: string;

  private facing: Facing = 'environment';
  private stream: MediaStream | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** Each start gets a number; a start overtaken by a stop or a newer start gives up. */
  private generation = 0;
  private readonly repeats = new RepeatFilter();
  private canvas: HTMLCanvasElement | null = null;

  constructor() {
    super();
    this.active = true;
    this.mode = 'Camera';
    this.label = 'Hold the code inside the frame';
    this.square = false;
    this.running = false;
    this.problem = '';
  }

  override connectedCallback(): void {
    super.connectedCallback();
    if (this.active && this.hasUpdated) void this.start();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.stop();
  }

  protected override updated(changed: PropertyValues<this>): void {
    if (changed.has('active')) {
      if (this.active) void this.start();
      else this.stop();
    }
  }

  private get video(): HTMLVideoElement | null {
    return this.renderRoot.querySelector('video');
  }

  stop(): void {
    this.generation++;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.stream?.getTracks().forEach((track) => track.stop());
    this.stream = null;
    const video = this.video;
    if (video) video.srcObject = null;
    this.running = false;
  }

  async start(): Promise<void> {
    this.stop();
    this.problem = '';
    const generation = this.generation;
    if (!navigator.mediaDevices?.getUserMedia) {
      this.problem = CAMERA_MISSING;
      return;
    }
    try {
      const [stream] = await Promise.all([
        navigator.mediaDevices.getUserMedia({ video: { facingMode: { ideal: this.facing } }, audio: false }),
        loadDecoder(),
      ]);
      if (generation !== this.generation || !this.active || !this.isConnected) {
        stream.getTracks().forEach((track) => track.stop());
        return;
      }
      this.stream = stream;
      await this.updateComplete;
      const video = this.video;
      if (!video) throw new Error('No viewfinder');
      video.srcObject = stream;
      await video.play();
      if (generation !== this.generation) return;
      this.running = true;
      this.schedule(generation);
    } catch (failure) {
      if (generation !== this.generation) return;
      this.stop();
      const name = failure instanceof DOMException ? failure.name : '';
      this.problem = name === 'NotAllowedError' || name === 'SecurityError' ? CAMERA_DENIED : CAMERA_FAILED;
    }
  }

  private schedule(generation: number): void {
    this.timer = setTimeout(() => void this.decodeOnce(generation), SCAN_INTERVAL_MS);
  }

  private async decodeOnce(generation: number): Promise<void> {
    const video = this.video;
    if (generation !== this.generation || !video) return;
    try {
      if (video.videoWidth > 0 && video.videoHeight > 0) {
        this.canvas ??= document.createElement('canvas');
        const canvas = this.canvas;
        canvas.width = video.videoWidth;
        canvas.height = video.videoHeight;
        const context = canvas.getContext('2d', { willReadFrequently: true });
        if (context) {
          context.drawImage(video, 0, 0);
          const { readBarcodes } = await loadDecoder();
          const results = await readBarcodes(context.getImageData(0, 0, canvas.width, canvas.height), READER_OPTIONS);
          for (const result of results) {
            const text = result.text.trim();
            if (text && generation === this.generation) this.report(text);
          }
        }
      }
    } catch {
      // A frame that cannot be read is skipped; the next one is tried.
    }
    if (generation === this.generation) this.schedule(generation);
  }

  private report(text: string): void {
    if (!this.repeats.accept(text, Date.now())) return;
    navigator.vibrate?.(60);
    this.dispatchEvent(new CustomEvent<string>('scanned', { detail: text, bubbles: true, composed: true }));
  }

  private switchCamera(): void {
    this.facing = this.facing === 'environment' ? 'user' : 'environment';
    void this.start();
  }

  protected override render(): unknown {
    return html`<div class="finder">
      <video class=${this.running ? 'on' : ''} muted playsinline aria-hidden="true"></video>
      <span class="badge">${this.mode}</span>
      ${
        this.running
          ? html`<button class="switch" aria-label="Switch camera" @click=${() => this.switchCamera()}>
            <span class="icon" aria-hidden="true">${unsafeSVG(iconSvg('camera-reverse-outline'))}</span>
          </button>`
          : nothing
      }
      <div class="frame" aria-hidden="true">
        <span class="corner tl"></span><span class="corner tr"></span><span class="corner bl"></span><span class="corner br"></span>
        ${this.running ? html`<span class="sweep"></span>` : nothing}
      </div>
      ${this.active && this.problem ? html`<button class="retry primary" @click=${() => void this.start()}>Try again</button>` : nothing}
      <div class="hint" role=${this.problem ? 'alert' : nothing}>${this.problem || this.label}</div>
    </div>`;
  }
}
customElements.define('app-scanner', AppScanner);

declare global {
  interface HTMLElementTagNameMap {
    'app-scanner': AppScanner;
  }
}
