// The bar above a staff list (status filters as toggle buttons, a search field with its progress
// spinner, a refresh button) and the row its table shows while empty. Styles: ui/lib/list-styles.ts.

import { html, nothing, type TemplateResult } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import { iconSvg } from '../../lib/icons';

/** Rows a staff list asks for at once; more are found by searching or paging. */
export const LIST_PAGE_SIZE = 200;
/** The pause after typing before a list searches. */
export const SEARCH_WAIT_MS = 300;

/** The foot line when a page holds fewer rows than the filter found, else empty. */
export function showingText(shown: number, total: number): string {
  return total > shown ? `Showing ${shown} of ${total}. Search to narrow the list.` : '';
}

/** What a staff list's table says while it has no rows to show. */
export interface ListState {
  /** Null until the first answer. */
  rows: readonly unknown[] | null;
  failed: boolean;
  columns: number;
  /** "The loans could not be loaded." */
  failedText: string;
  progressLabel: string;
  /** "No loans here." */
  emptyText: string;
  onRetry: () => void;
}

/** The table body's single row for a list not loaded yet, failed or empty; null when there are rows. */
export function listStateRow(state: ListState): TemplateResult | null {
  if (state.rows === null) {
    if (state.failed) {
      return html`<tr>
        <td colspan=${state.columns} class="state">
          <p>${state.failedText}</p>
          <button type="button" class="ghost" @click=${state.onRetry}>Try again</button>
        </td>
      </tr>`;
    }
    return html`<tr>
      <td colspan=${state.columns} class="state">
        <span class="spinner dark" role="progressbar" aria-label=${state.progressLabel}></span>
      </td>
    </tr>`;
  }
  if (state.rows.length === 0) return html`<tr><td colspan=${state.columns} class="state">${state.emptyText}</td></tr>`;
  return null;
}

export interface ListToolbar<S extends string> {
  /** What the filter buttons choose, e.g. "Loan status". */
  filterLabel: string;
  filters: readonly { status: S; label: string }[];
  status: string;
  onChoose: (status: S) => void;
  searchLabel: string;
  placeholder: string;
  q: string;
  onSearch: (text: string) => void;
  /** The spinner beside the field while a shown list is loaded again, with its label. */
  reloading: boolean;
  progressLabel: string;
  loading: boolean;
  onRefresh: () => void;
}

export function listToolbar<S extends string>(bar: ListToolbar<S>): TemplateResult {
  return html`<div class="tools">
    <div class="filters" role="group" aria-label=${bar.filterLabel}>
      ${bar.filters.map(
        (filter) => html`<button
          type="button"
          aria-pressed=${bar.status === filter.status ? 'true' : 'false'}
          @click=${() => bar.onChoose(filter.status)}
        >
          ${filter.label}
        </button>`,
      )}
    </div>
    <div class="search">
      <input
        type="search"
        aria-label=${bar.searchLabel}
        placeholder=${bar.placeholder}
        autocomplete="off"
        .value=${bar.q}
        @input=${(event: Event) => bar.onSearch((event.target as HTMLInputElement).value)}
      />
      <span class="progress"
        >${bar.reloading ? html`<span class="spinner dark" role="progressbar" aria-label=${bar.progressLabel}></span>` : nothing}</span
      >
      <button type="button" class="ghost icon-button" aria-label="Refresh" ?disabled=${bar.loading} @click=${bar.onRefresh}>
        <span class="icon" aria-hidden="true">${unsafeSVG(iconSvg('refresh-outline'))}</span>
      </button>
    </div>
  </div>`;
}
