import { describe, expect, it } from 'vitest';
import { chipDetail, numberLooksRight } from '../../../../ui/screens/sign-in/login-page';

describe('sign-in format check', () => {
  it.each([
    ['VELM2023-01458', true],
    ['VELM2026-00003.Zk3_sig-nature', true],
    ['ABC', false],
    ['ABCD', true],
    ['VELM 2026', false],
    ['A'.repeat(33), false],
    ['.', false],
    ['', false],
  ])('%s passes: %s', (entry, ok) => {
    expect(numberLooksRight(entry)).toBe(ok);
  });

  it.each([
    [{ library_number: 'L1', name: 'Admin', role: 'admin', category: null }, 'Admin · Administrator (password)'],
    [{ library_number: 'L2', name: 'Lib', role: 'librarian', category: null }, 'Lib · Librarian (password)'],
    [{ library_number: 'V3', name: 'Ana', role: 'patron', category: 'Student' }, 'Ana · Student'],
    [{ library_number: 'V4', name: 'Ben', role: 'patron', category: null }, 'Ben'],
  ])('chip line for %j', (card, text) => {
    expect(chipDetail(card)).toBe(text);
  });
});
