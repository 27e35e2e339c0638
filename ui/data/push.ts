/**
 * Push registration belongs to mobile builds; this build has push switched off, so both calls are
 * no-ops that keep the sign-in and sign-out paths the same everywhere.
 */
export const push = {
  available(): boolean {
    return false;
  },
  async register(): Promise<void> {},
  async unregister(): Promise<void> {},
};
