// The main window's handlers for the Triggers and Corrections tabs: each
// changes the store, reads its list again into the page state, and reports
// through the notice banner.
import { errorText } from '../lib/errors';
import type { CorrectionRow, PersonalCorrection } from '../features/corrections';
import type { Trigger, TriggerRow, TriggerStore } from '../features/triggers';
import type { PageStateService } from './page-state';

type Changes<T> = Partial<T> & { enabled?: boolean };

// "enabled" in a tab's changes is the record's isActive; without it the stored flag stays.
function storedChanges<T extends { isActive: boolean }>(changes: Changes<T>): Partial<T> {
  const { enabled, ...rest } = changes;
  return (enabled === undefined ? rest : { ...rest, isActive: enabled }) as Partial<T>;
}

export function createListHandlers(store: TriggerStore, page: PageStateService) {
  const notify = page.showNotification;
  const refreshTriggers = () => {
    page.store.set({ triggers: store.getAllTriggers().map((t): TriggerRow => ({ ...t, enabled: t.isActive })) });
  };
  const refreshCorrections = () => {
    page.store.set({ corrections: store.getAllPersonalCorrections().map((c): CorrectionRow => ({ ...c, enabled: c.isActive })) });
  };
  const refused = (what: string) => notify(`Failed to ${what}`, 'error');

  return {
    refreshTriggers,
    refreshCorrections,
    addTrigger(keyword: string, replacement: string, category: string): void {
      try {
        store.addTrigger(keyword, replacement, true, category);
        notify('Trigger added successfully', 'success');
      } catch (failure) {
        notify(`Failed to add trigger: ${errorText(failure) ?? 'Unknown error'}`, 'error');
      }
      refreshTriggers();
    },
    updateTrigger(id: string, changes: Changes<Trigger>): void {
      if (!store.updateTrigger(id, storedChanges(changes))) refused('update trigger');
      refreshTriggers();
    },
    toggleTrigger(id: string): void {
      const trigger = store.getTriggerById(id);
      if (trigger && !store.updateTrigger(id, { isActive: !trigger.isActive })) refused('update trigger');
      refreshTriggers();
    },
    deleteTrigger(id: string): void {
      if (store.deleteTrigger(id)) notify('Trigger deleted successfully', 'success');
      else refused('delete trigger');
      refreshTriggers();
    },
    openTriggerTraining(id: string): void {
      const trigger = store.getTriggerById(id);
      if (trigger) page.store.set({ voiceTrainingTarget: { id, keyword: trigger.keyword } });
    },
    updateCorrection(id: string, changes: Changes<PersonalCorrection>): void {
      if (store.updatePersonalCorrection(id, storedChanges(changes))) notify('Correction updated successfully', 'success');
      else refused('update correction');
      refreshCorrections();
    },
    toggleCorrection(id: string): void {
      const correction = store.getPersonalCorrectionById(id);
      if (correction && !store.updatePersonalCorrection(id, { isActive: !correction.isActive })) refused('update correction');
      refreshCorrections();
    },
    deleteCorrection(id: string): void {
      if (store.deletePersonalCorrection(id)) notify('Correction deleted successfully', 'success');
      else refused('delete correction');
      refreshCorrections();
    },
    openCorrectionTraining(id: string): void {
      const correction = store.getPersonalCorrectionById(id);
      if (correction) page.store.set({ voiceTrainingTarget: { id, keyword: correction.correctText } });
    },
    closeTraining: () => page.store.set({ voiceTrainingTarget: null }),
  };
}

export type ListHandlers = ReturnType<typeof createListHandlers>;
