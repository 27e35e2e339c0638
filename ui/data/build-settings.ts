// Fixed when the program is built.
export const buildSettings = {
  production: import.meta.env.PROD,
  /** The default base address: a development server on this machine. */
  apiUrl: 'http://localhost:8000/api',
  /** Push notifications exist for mobile builds only. */
  pushEnabled: false,
  version: '1.6.0',
} as const;

export const LOCAL_API = 'local://api';
