// Pictures for the interface's icon names: each name has an outline variant ("-outline") and a filled one.
// The drawings are Phosphor's regular and fill weights, bundled so nothing is fetched at run time.

import home_o from '@phosphor-icons/core/assets/regular/house.svg?raw';
import home_f from '@phosphor-icons/core/assets/fill/house-fill.svg?raw';
import library_o from '@phosphor-icons/core/assets/regular/books.svg?raw';
import library_f from '@phosphor-icons/core/assets/fill/books-fill.svg?raw';
import qr_code_o from '@phosphor-icons/core/assets/regular/qr-code.svg?raw';
import qr_code_f from '@phosphor-icons/core/assets/fill/qr-code-fill.svg?raw';
import bookmark_o from '@phosphor-icons/core/assets/regular/bookmark-simple.svg?raw';
import bookmark_f from '@phosphor-icons/core/assets/fill/bookmark-simple-fill.svg?raw';
import card_o from '@phosphor-icons/core/assets/regular/identification-card.svg?raw';
import card_f from '@phosphor-icons/core/assets/fill/identification-card-fill.svg?raw';
import bar_chart_o from '@phosphor-icons/core/assets/regular/chart-bar.svg?raw';
import bar_chart_f from '@phosphor-icons/core/assets/fill/chart-bar-fill.svg?raw';
import document_text_o from '@phosphor-icons/core/assets/regular/file-text.svg?raw';
import document_text_f from '@phosphor-icons/core/assets/fill/file-text-fill.svg?raw';
import time_o from '@phosphor-icons/core/assets/regular/clock.svg?raw';
import time_f from '@phosphor-icons/core/assets/fill/clock-fill.svg?raw';
import people_o from '@phosphor-icons/core/assets/regular/users.svg?raw';
import people_f from '@phosphor-icons/core/assets/fill/users-fill.svg?raw';
import stats_chart_o from '@phosphor-icons/core/assets/regular/chart-line-up.svg?raw';
import stats_chart_f from '@phosphor-icons/core/assets/fill/chart-line-up-fill.svg?raw';
import settings_o from '@phosphor-icons/core/assets/regular/gear.svg?raw';
import settings_f from '@phosphor-icons/core/assets/fill/gear-fill.svg?raw';
import notifications_o from '@phosphor-icons/core/assets/regular/bell.svg?raw';
import notifications_f from '@phosphor-icons/core/assets/fill/bell-fill.svg?raw';
import ellipsis_horizontal_o from '@phosphor-icons/core/assets/regular/dots-three-circle.svg?raw';
import ellipsis_horizontal_f from '@phosphor-icons/core/assets/fill/dots-three-circle-fill.svg?raw';
import scan_o from '@phosphor-icons/core/assets/regular/scan.svg?raw';
import scan_f from '@phosphor-icons/core/assets/fill/scan-fill.svg?raw';
import camera_reverse_o from '@phosphor-icons/core/assets/regular/camera-rotate.svg?raw';
import camera_reverse_f from '@phosphor-icons/core/assets/fill/camera-rotate-fill.svg?raw';
import sparkles_o from '@phosphor-icons/core/assets/regular/sparkle.svg?raw';
import sparkles_f from '@phosphor-icons/core/assets/fill/sparkle-fill.svg?raw';
import cloud_download_o from '@phosphor-icons/core/assets/regular/cloud-arrow-down.svg?raw';
import cloud_download_f from '@phosphor-icons/core/assets/fill/cloud-arrow-down-fill.svg?raw';
import log_out_o from '@phosphor-icons/core/assets/regular/sign-out.svg?raw';
import log_out_f from '@phosphor-icons/core/assets/fill/sign-out-fill.svg?raw';
import close_o from '@phosphor-icons/core/assets/regular/x.svg?raw';
import close_f from '@phosphor-icons/core/assets/fill/x-fill.svg?raw';
import refresh_o from '@phosphor-icons/core/assets/regular/arrow-clockwise.svg?raw';
import refresh_f from '@phosphor-icons/core/assets/fill/arrow-clockwise-fill.svg?raw';
import server_o from '@phosphor-icons/core/assets/regular/hard-drives.svg?raw';
import server_f from '@phosphor-icons/core/assets/fill/hard-drives-fill.svg?raw';
import alert_o from '@phosphor-icons/core/assets/regular/warning-circle.svg?raw';
import alert_f from '@phosphor-icons/core/assets/fill/warning-circle-fill.svg?raw';
import checkmark_o from '@phosphor-icons/core/assets/regular/check-circle.svg?raw';
import checkmark_f from '@phosphor-icons/core/assets/fill/check-circle-fill.svg?raw';
import search_o from '@phosphor-icons/core/assets/regular/magnifying-glass.svg?raw';
import search_f from '@phosphor-icons/core/assets/fill/magnifying-glass-fill.svg?raw';
import book_o from '@phosphor-icons/core/assets/regular/book-open.svg?raw';
import book_f from '@phosphor-icons/core/assets/fill/book-open-fill.svg?raw';
import information_o from '@phosphor-icons/core/assets/regular/info.svg?raw';
import information_f from '@phosphor-icons/core/assets/fill/info-fill.svg?raw';
import lock_o from '@phosphor-icons/core/assets/regular/lock.svg?raw';
import lock_f from '@phosphor-icons/core/assets/fill/lock-fill.svg?raw';
import offline_o from '@phosphor-icons/core/assets/regular/wifi-slash.svg?raw';
import offline_f from '@phosphor-icons/core/assets/fill/wifi-slash-fill.svg?raw';
import print_o from '@phosphor-icons/core/assets/regular/printer.svg?raw';
import print_f from '@phosphor-icons/core/assets/fill/printer-fill.svg?raw';
import back_o from '@phosphor-icons/core/assets/regular/arrow-left.svg?raw';
import back_f from '@phosphor-icons/core/assets/fill/arrow-left-fill.svg?raw';
import grid_o from '@phosphor-icons/core/assets/regular/squares-four.svg?raw';
import grid_f from '@phosphor-icons/core/assets/fill/squares-four-fill.svg?raw';
import list_o from '@phosphor-icons/core/assets/regular/list-bullets.svg?raw';
import list_f from '@phosphor-icons/core/assets/fill/list-bullets-fill.svg?raw';
import add_o from '@phosphor-icons/core/assets/regular/plus.svg?raw';
import add_f from '@phosphor-icons/core/assets/fill/plus-fill.svg?raw';

const ICONS: Record<string, [string, string]> = {
  'home': [home_o, home_f],
  'library': [library_o, library_f],
  'qr-code': [qr_code_o, qr_code_f],
  'bookmark': [bookmark_o, bookmark_f],
  'card': [card_o, card_f],
  'bar-chart': [bar_chart_o, bar_chart_f],
  'document-text': [document_text_o, document_text_f],
  'time': [time_o, time_f],
  'people': [people_o, people_f],
  'stats-chart': [stats_chart_o, stats_chart_f],
  'settings': [settings_o, settings_f],
  'notifications': [notifications_o, notifications_f],
  'ellipsis-horizontal': [ellipsis_horizontal_o, ellipsis_horizontal_f],
  'scan': [scan_o, scan_f],
  'camera-reverse': [camera_reverse_o, camera_reverse_f],
  'sparkles': [sparkles_o, sparkles_f],
  'cloud-download': [cloud_download_o, cloud_download_f],
  'log-out': [log_out_o, log_out_f],
  'close': [close_o, close_f],
  'refresh': [refresh_o, refresh_f],
  'server': [server_o, server_f],
  'alert': [alert_o, alert_f],
  'checkmark': [checkmark_o, checkmark_f],
  'search': [search_o, search_f],
  'book': [book_o, book_f],
  'information': [information_o, information_f],
  'lock': [lock_o, lock_f],
  'offline': [offline_o, offline_f],
  'print': [print_o, print_f],
  'back': [back_o, back_f],
  'grid': [grid_o, grid_f],
  'list': [list_o, list_f],
  'add': [add_o, add_f],
};

/** The SVG text for an icon name such as "home-outline" (outline) or "home" (filled). */
export function iconSvg(name: string): string {
  const outline = name.endsWith('-outline');
  const base = outline ? name.slice(0, -'-outline'.length) : name;
  const pair = ICONS[base];
  if (!pair) return '';
  return outline ? pair[0] : pair[1];
}

/** The filled variant's name of an outline icon name. */
export function filledName(name: string): string {
  return name.replace(/-outline$/, '');
}
