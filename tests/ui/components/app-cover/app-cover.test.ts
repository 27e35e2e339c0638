import { describe, expect, it } from 'vitest';
import { coverBackground, coverTypeLine } from '../../../../ui/components/app-cover/app-cover';
import { coverColour } from '../../../../ui/lib/format';

describe('generated cover', () => {
  it('colours by title and author, and names the material', () => {
    expect(coverBackground({ title: 'Noli', author: 'Rizal' })).toBe(coverColour('NoliRizal'));
    expect(coverBackground({ title: 'Noli', author: null })).toBe(coverColour('Noli'));
    expect(coverTypeLine({ title: 'x', material_type: 'Fiction' }, 'Preview')).toBe('Preview');
    expect(coverTypeLine({ title: 'x', material_type: 'Fiction' })).toBe('Fiction');
    expect(coverTypeLine({ title: 'x' })).toBe('Print book');
  });
});
