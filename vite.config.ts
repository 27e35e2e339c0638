import { defineConfig } from 'vitest/config';

// The desktop window runs Qt WebEngine 6.4, whose engine is Chromium 102: build for it.
export default defineConfig({
  base: '/',
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
  },
  server: { port: 5173, strictPort: true },
  test: {
    include: ['tests/ui/**/*.test.ts'],
    environment: 'happy-dom',
  },
});
