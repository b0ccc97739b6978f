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

// A record's edit, switch and delete from a list tab, each followed by the
// list read again; a failure is told as "Failed to <verb> <noun>".
interface RecordOps<T> {
  byId(id: string): T | undefined;
  update(id: string, changes: Partial<T>): boolean;
  remove(id: string): boolean;
}

function recordHandlers<T extends { isActive: boolean }>(
  ops: RecordOps<T>,
  texts: { noun: string; updated?: string; deleted: string },
  notify: PageStateService['showNotification'],
  refresh: () => void,
) {
  const refused = (verb: string) => notify(`Failed to ${verb} ${texts.noun}`, 'error');
  return {
    update(id: string, changes: Changes<T>): void {
      // A text the store refuses says why.
      try {
        if (!ops.update(id, storedChanges(changes))) refused('update');
        else if (texts.updated) notify(texts.updated, 'success');
      } catch (failure) {
        notify(`Failed to update ${texts.noun}: ${errorText(failure) ?? 'Unknown error'}`, 'error');
      }
      refresh();
    },
    toggle(id: string): void {
      const record = ops.byId(id);
      if (record && !ops.update(id, { isActive: !record.isActive } as Partial<T>)) refused('update');
      refresh();
    },
    remove(id: string): void {
      if (ops.remove(id)) notify(texts.deleted, 'success');
      else refused('delete');
      refresh();
    },
  };
}

export function createListHandlers(store: TriggerStore, page: PageStateService) {
  const notify = page.showNotification;
  const refreshTriggers = () => {
    page.store.set({ triggers: store.getAllTriggers().map((t): TriggerRow => ({ ...t, enabled: t.isActive })) });
  };
  const refreshCorrections = () => {
    page.store.set({ corrections: store.getAllPersonalCorrections().map((c): CorrectionRow => ({ ...c, enabled: c.isActive })) });
  };
  const triggers = recordHandlers<Trigger>(
    { byId: store.getTriggerById, update: store.updateTrigger, remove: store.deleteTrigger },
    { noun: 'trigger', deleted: 'Trigger deleted successfully' },
    notify,
    refreshTriggers,
  );
  const corrections = recordHandlers<PersonalCorrection>(
    { byId: store.getPersonalCorrectionById, update: store.updatePersonalCorrection, remove: store.deletePersonalCorrection },
    { noun: 'correction', updated: 'Correction updated successfully', deleted: 'Correction deleted successfully' },
    notify,
    refreshCorrections,
  );

  return {
    refreshTriggers,
    refreshCorrections,
    // True when the trigger was stored; the tab keeps what was typed otherwise.
    addTrigger(keyword: string, replacement: string, category: string): boolean {
      let added = false;
      try {
        store.addTrigger(keyword, replacement, true, category);
        added = true;
        notify('Trigger added successfully', 'success');
      } catch (failure) {
        notify(`Failed to add trigger: ${errorText(failure) ?? 'Unknown error'}`, 'error');
      }
      refreshTriggers();
      return added;
    },
    updateTrigger: triggers.update,
    toggleTrigger: triggers.toggle,
    deleteTrigger: triggers.remove,
    openTriggerTraining(id: string): void {
      const trigger = store.getTriggerById(id);
      if (trigger) page.store.set({ voiceTrainingTarget: { id, keyword: trigger.keyword } });
    },
    updateCorrection: corrections.update,
    toggleCorrection: corrections.toggle,
    deleteCorrection: corrections.remove,
    openCorrectionTraining(id: string): void {
      const correction = store.getPersonalCorrectionById(id);
      if (correction) page.store.set({ voiceTrainingTarget: { id, keyword: correction.correctText } });
    },
    closeTraining: () => page.store.set({ voiceTrainingTarget: null }),
  };
}

export type ListHandlers = ReturnType<typeof createListHandlers>;
