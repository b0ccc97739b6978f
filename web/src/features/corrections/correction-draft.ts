// Creating a personal correction in the Corrections tab, in two steps: the
// correction is made when its voice training starts, and kept only when the
// training dialog closes with a recorded sample.
import { errorText } from '../../lib/errors';
import { createStore } from '../../lib/store';
import type { PersonalCorrection } from './types';

export interface DraftState {
  text: string;
  category: string;
  pending: { id: string; correctText: string } | null;
  status: string;
}

export interface CorrectionDraftDeps {
  corrector: {
    addCorrection(text: string, category?: string): Promise<{ success: boolean; correctionId?: string; error?: string }>;
    deleteCorrection(id: string): Promise<{ success: boolean; error?: string }>;
  };
  getCorrection(id: string): PersonalCorrection | undefined;
  openTraining(id: string): void;
  // Reads the tab's list again from the store.
  refresh(): void;
  setTimeout?: (run: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

const empty = { text: '', category: 'names', pending: null };

export function createCorrectionDraft(deps: CorrectionDraftDeps) {
  const later = deps.setTimeout ?? ((run, ms) => setTimeout(run, ms));
  const cancel = deps.clearTimeout ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const store = createStore<DraftState>({ ...empty, status: '' });
  let statusTimer: unknown;
  let openId: string | null = null;

  const show = (status: string, ms: number) => {
    cancel(statusTimer);
    store.set({ status });
    statusTimer = later(() => store.set({ status: '' }), ms);
  };

  async function trainingClosed(id: string): Promise<void> {
    if (store.get().pending?.id !== id) return;
    if (deps.getCorrection(id)?.voiceFingerprint?.length) {
      store.set(empty);
      show('✅ Personal correction with voice training added successfully!', 5000);
    } else {
      await deps.corrector.deleteCorrection(id);
      store.set({ pending: null });
      show('ℹ️ Voice training cancelled - correction not saved', 3000);
    }
    deps.refresh();
  }

  return {
    store,
    setText: (text: string) => store.set({ text }),
    setCategory: (category: string) => store.set({ category }),
    async voiceTrain(): Promise<void> {
      const { text, category, pending } = store.get();
      if (pending) return;
      if (!text.trim()) {
        show('❌ Please enter the correct text first', 3000);
        return;
      }
      try {
        const answer = await deps.corrector.addCorrection(text.trim(), category);
        if (!answer.success || !answer.correctionId) {
          show(`❌ Failed to create correction: ${answer.error || 'Unknown error'}`, 5000);
          return;
        }
        store.set({ pending: { id: answer.correctionId, correctText: text.trim() } });
        deps.refresh();
        deps.openTraining(answer.correctionId);
      } catch (failure) {
        show(`❌ Error creating correction: ${errorText(failure) ?? 'Unknown error'}`, 5000);
      }
    },
    add(): void {
      if (!store.get().pending) {
        show('❌ Please record your pronunciation before adding the correction', 5000);
        return;
      }
      store.set(empty);
      show('✅ Personal correction added successfully!', 5000);
      deps.refresh();
    },
    // Told which item's training dialog is open (null when none); a pending
    // correction's dialog closing settles the draft.
    trainingTarget(id: string | null): Promise<void> {
      const closed = openId !== null && openId !== id ? openId : null;
      openId = id;
      return closed ? trainingClosed(closed) : Promise.resolve();
    },
    show,
    dispose: () => cancel(statusTimer),
  };
}

export type CorrectionDraft = ReturnType<typeof createCorrectionDraft>;
