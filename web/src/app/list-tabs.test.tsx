// @vitest-environment jsdom
import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { fakeSampleMedia } from '../lib/testing/fake-sample-media';
import { openTab, showApp } from './testing/app-view';

const field = (placeholder: string | RegExp, value: string) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const row = (text: string) => screen.getByText(text, { selector: '.item-keyword, .item-replacement' }).closest('li')!;
const keywords = () => [...document.querySelectorAll('.item-keyword')].map((e) => e.textContent);

describe('the Triggers tab', () => {
  it('adds a trigger from the form (button, or Enter in the keyword) and clears the form', async () => {
    const f = await showApp();
    openTab('Triggers');
    const add = screen.getByRole('button', { name: 'Add Trigger' });
    field('e.g., email, address, phone', '  sig2 ');
    field(/your\.name@example\.com/, '   ');
    expect(add).toBeDisabled();
    field(/your\.name@example\.com/, ' Kind regards, Ann ');
    fireEvent.change(screen.getByLabelText('Category:'), { target: { value: 'work' } });
    fireEvent.click(add);
    expect(f.page.services.triggerStore.getTriggerByKeyword('sig2')).toMatchObject({ replacement: 'Kind regards, Ann', category: 'work', isActive: true });
    expect(f.notice()).toEqual({ message: 'Trigger added successfully', type: 'success' });
    expect(screen.getByPlaceholderText('e.g., email, address, phone')).toHaveValue('');
    expect(screen.getByLabelText('Category:')).toHaveValue('general');
    field('e.g., email, address, phone', 'home');
    field(/your\.name@example\.com/, 'Main Street 5');
    fireEvent.keyDown(screen.getByPlaceholderText('e.g., email, address, phone'), { key: 'Enter' });
    expect(keywords()).toEqual(['email', 'address', 'phone', 'signature', 'sig2', 'home']);
  });

  it('keeps what was typed when the trigger is refused, so that it can be mended and added', async () => {
    const f = await showApp();
    openTab('Triggers');
    field('e.g., email, address, phone', 'office');
    field(/your\.name@example\.com/, 'Room 4\u0003');
    fireEvent.change(screen.getByLabelText('Category:'), { target: { value: 'work' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add Trigger' }));
    expect(f.notice()).toMatchObject({ message: expect.stringMatching(/^Failed to add trigger: The replacement text contains Ctrl\+C/), type: 'error' });
    expect(f.page.services.triggerStore.getTriggerByKeyword('office')).toBeUndefined();
    expect(screen.getByPlaceholderText('e.g., email, address, phone')).toHaveValue('office');
    expect(screen.getByPlaceholderText(/your\.name@example\.com/)).toHaveValue('Room 4\u0003');
    expect(screen.getByLabelText('Category:')).toHaveValue('work');
    field(/your\.name@example\.com/, 'Room 4');
    fireEvent.click(screen.getByRole('button', { name: 'Add Trigger' }));
    expect(f.page.services.triggerStore.getTriggerByKeyword('office')).toMatchObject({ replacement: 'Room 4', category: 'work' });
    expect(screen.getByPlaceholderText('e.g., email, address, phone')).toHaveValue('');
  });

  it('shows a replacement that looks like markup as the text it is', async () => {
    await showApp({
      before: (fx) => {
        fx.page.services.triggerStore.addTrigger('html', '<img src=x onerror="window.hit=1">');
      },
    });
    openTab('Triggers');
    expect(row('html').querySelector('img')).toBeNull();
    expect(within(row('html')).getByText('<img src=x onerror="window.hit=1">')).toBeInTheDocument();
  });

  it('keeps a disabled trigger disabled when its text is edited, and an edited keyword replaces the one it takes', async () => {
    const f = await showApp();
    openTab('Triggers');
    fireEvent.click(within(row('phone')).getByTitle('Disable trigger'));
    expect(within(row('phone')).getByText('Disabled')).toHaveClass('badge-disabled');
    expect(row('phone')).toHaveClass('item-disabled');
    fireEvent.click(within(row('phone')).getByTitle('Edit this trigger'));
    fireEvent.change(screen.getByPlaceholderText('Replacement text'), { target: { value: '+1 555 0100' } });
    fireEvent.click(screen.getByText('Save'));
    expect(f.page.services.triggerStore.getTriggerByKeyword('phone')).toMatchObject({ replacement: '+1 555 0100', isActive: false });
    expect(within(row('phone')).getByText('Disabled')).toBeInTheDocument();

    fireEvent.click(within(row('address')).getByTitle('Edit this trigger'));
    fireEvent.change(screen.getByPlaceholderText('Trigger keyword'), { target: { value: 'Email' } });
    fireEvent.click(screen.getByText('Save'));
    expect(keywords()).toEqual(['phone', 'signature', 'email']);
    expect(f.page.services.triggerStore.getTriggerByKeyword('email')!.replacement).toMatch(/Main Street/);
  });

  it('does not save an edit with a blank text, and Cancel leaves the row as it was', async () => {
    await showApp();
    openTab('Triggers');
    fireEvent.click(within(row('email')).getByTitle('Edit this trigger'));
    fireEvent.change(screen.getByPlaceholderText('Trigger keyword'), { target: { value: '  ' } });
    fireEvent.click(screen.getByText('Save'));
    expect(screen.getByPlaceholderText('Trigger keyword')).toBeInTheDocument();
    fireEvent.click(screen.getByText('Cancel'));
    expect(keywords()).toContain('email');
  });

  it('keeps the category filter when its last trigger is deleted, and counts what is left', async () => {
    const f = await showApp();
    openTab('Triggers');
    const filter = screen.getByLabelText('Filter by category:');
    expect([...filter.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['All Categories', 'Personal', 'Work']);
    fireEvent.change(filter, { target: { value: 'work' } });
    expect(keywords()).toEqual(['signature']);
    fireEvent.click(within(row('signature')).getByTitle('Delete this trigger'));
    expect(f.notice()).toEqual({ message: 'Trigger deleted successfully', type: 'success' });
    expect(screen.getByText('No triggers found. Add your first trigger above to get started!')).toBeInTheDocument();
    expect(screen.getByLabelText('Filter by category:')).toHaveValue('work');
    const stat = (label: string) => screen.getByText(label, { selector: '.stat-label' }).previousSibling!.textContent;
    expect([stat('Total Triggers'), stat('Enabled'), stat('Categories')]).toEqual(['3', '3', '1']);
    expect(f.page.services.triggerStore.getAllTriggers()).toHaveLength(3);
  });

  it('exports and imports through the dialogs, showing nothing for a cancelled one', async () => {
    const f = await showApp();
    openTab('Triggers');
    const exportButton = screen.getByTitle('Export all triggers and voice training data to a file');
    f.files.willAnswer(null);
    await act(async () => {
      fireEvent.click(exportButton);
    });
    expect(document.querySelector('.status-box')).toBeNull();
    f.files.willAnswer('/home/ann/triggers.json');
    await act(async () => {
      fireEvent.click(exportButton);
    });
    expect(document.querySelector('.status-box')).toHaveTextContent('✅ Successfully exported 4 triggers to /home/ann/triggers.json');
    const saved = JSON.parse(f.files.files.get('/home/ann/triggers.json')!);
    saved.triggers.push({ ...saved.triggers[0], id: 'trigger-x', keyword: 'office' });
    f.files.files.set('/home/ann/triggers.json', JSON.stringify(saved));
    f.files.willAnswer('/home/ann/triggers.json');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Import triggers and voice training data from a file'));
    });
    expect(document.querySelector('.status-box')).toHaveTextContent('✅ Successfully imported 1 trigger (4 skipped)');
    expect(keywords()).toContain('office');
    // The same file again: nothing new, and the count of what was passed over.
    f.files.willAnswer('/home/ann/triggers.json');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Import triggers and voice training data from a file'));
    });
    expect(document.querySelector('.status-box')).toHaveTextContent('ℹ️ Nothing new: 5 triggers were already there');
    expect(document.querySelector('.status-box')).toHaveClass('status-info');
    f.files.files.set('/home/ann/triggers.json', '{"version":"2.0.0"}');
    f.files.willAnswer('/home/ann/triggers.json');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Import triggers and voice training data from a file'));
    });
    const status = document.querySelector('.status-box')!;
    expect(status.firstChild!.textContent).toBe('❌ This trigger export is of version 2.0.0, which this program cannot read (it reads 1.0.0).');
    expect(status).toHaveClass('status-error');
    // The checks it failed, folded under the sentence.
    expect(
      within(status as HTMLElement)
        .getByText('Details (3)')
        .closest('details'),
    ).not.toHaveAttribute('open');
    expect([...status.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      'Unsupported version: 2.0.0. Supported versions: 1.0.0',
      'Missing or invalid exportTimestamp field',
      'Missing or invalid triggers array',
    ]);
  });

  it('shows a file result beside the buttons that were clicked, not at the top of the tab', async () => {
    const f = await showApp();
    openTab('Triggers');
    f.files.willAnswer('/home/ann/triggers.json');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Export all triggers and voice training data to a file'));
    });
    const backup = screen.getByRole('heading', { name: 'Backup & Restore' }).closest('section')!;
    expect(within(backup).getByRole('status')).toHaveTextContent('✅ Successfully exported 4 triggers to /home/ann/triggers.json');
    expect(document.querySelectorAll('.status-box')).toHaveLength(1);
  });

  it('takes a replacement of several lines (Enter a new line, Ctrl+Enter saves) and keeps it through edit, export and import', async () => {
    const f = await showApp();
    openTab('Triggers');
    const store = f.page.services.triggerStore;
    const replacement = screen.getByPlaceholderText(/your\.name@example\.com/);
    expect(replacement.tagName).toBe('TEXTAREA');
    field('e.g., email, address, phone', 'sig2');
    field(/your\.name@example\.com/, 'Kind regards,\nAnn\n');
    fireEvent.keyDown(replacement, { key: 'Enter' });
    expect(store.getTriggerByKeyword('sig2')).toBeUndefined();
    field(/your\.name@example\.com/, 'Kind regards,\nAnn\n\nTeam lead');
    fireEvent.keyDown(replacement, { key: 'Enter', ctrlKey: true });
    expect(store.getTriggerByKeyword('sig2')!.replacement).toBe('Kind regards,\nAnn\n\nTeam lead');

    // The edit field holds the stored lines as they are, and saves them so.
    fireEvent.click(within(row('signature')).getByTitle('Edit this trigger'));
    const editField = screen.getByPlaceholderText('Replacement text');
    expect(editField.tagName).toBe('TEXTAREA');
    expect(editField).toHaveValue('Best regards,\nJane Doe\nSenior Developer');
    fireEvent.change(editField, { target: { value: 'Best regards,\nJane Doe\nSenior Developer\nDorvalint Ltd' } });
    fireEvent.keyDown(editField, { key: 'Enter' });
    expect(screen.getByPlaceholderText('Replacement text')).toBeInTheDocument();
    fireEvent.keyDown(editField, { key: 'Enter', ctrlKey: true });
    expect(screen.queryByPlaceholderText('Replacement text')).toBeNull();
    const lines = 'Best regards,\nJane Doe\nSenior Developer\nDorvalint Ltd';
    expect(store.getTriggerByKeyword('signature')!.replacement).toBe(lines);
    fireEvent.click(within(row('signature')).getByTitle('Edit this trigger'));
    fireEvent.click(screen.getByText('Save'));
    expect(store.getTriggerByKeyword('signature')!.replacement).toBe(lines);

    f.files.willAnswer('/home/ann/t.json');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Export all triggers and voice training data to a file'));
    });
    const written = JSON.parse(f.files.files.get('/home/ann/t.json')!);
    expect(written.triggers.find((t: { keyword: string }) => t.keyword === 'signature').replacement).toBe(lines);
    fireEvent.click(within(row('signature')).getByTitle('Delete this trigger'));
    fireEvent.click(within(row('sig2')).getByTitle('Delete this trigger'));
    f.files.willAnswer('/home/ann/t.json');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Import triggers and voice training data from a file'));
    });
    expect(store.getTriggerByKeyword('signature')!.replacement).toBe(lines);
    expect(store.getTriggerByKeyword('sig2')!.replacement).toBe('Kind regards,\nAnn\n\nTeam lead');
    expect(row('signature').querySelector('.item-replacement')!.textContent).toBe(lines);
  });

  it.each([
    ['keyword', 'Trigger keyword', '❌ Please enter the trigger keyword'],
    ['replacement', 'Replacement text', '❌ Please enter the replacement text'],
  ])('says which field is missing when an edit with an empty %s is saved', async (_, placeholder, shown) => {
    await showApp();
    openTab('Triggers');
    fireEvent.click(within(row('email')).getByTitle('Edit this trigger'));
    fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value: ' ' } });
    fireEvent.click(screen.getByText('Save'));
    expect(screen.getByRole('alert')).toHaveTextContent(shown);
    fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value: 'back' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('clears the export message after 5 s', async () => {
    const f = await showApp();
    openTab('Triggers');
    vi.useFakeTimers();
    f.files.willAnswer('/tmp/t.json');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Export all triggers and voice training data to a file'));
    });
    expect(document.querySelector('.status-box')).not.toBeNull();
    act(() => {
      vi.advanceTimersByTime(5000);
    });
    expect(document.querySelector('.status-box')).toBeNull();
  });
});

describe('the Corrections tab', () => {
  async function startTraining(text: string) {
    field(/e\.g\., Nguyễn/, text);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '🎤 Voice Train' }));
    });
  }

  it('asks for the text first, and refuses a correction that exists', async () => {
    const f = await showApp();
    openTab('Corrections');
    expect(screen.getByRole('button', { name: '🎤 Voice Train' })).toBeDisabled();
    await startTraining('   ');
    expect(document.querySelector('.status-box')).toHaveTextContent('❌ Please enter the correct text first');
    f.page.services.triggerStore.addPersonalCorrection('Kubernetes');
    await startTraining(' kubernetes ');
    expect(document.querySelector('.status-box')).toHaveTextContent('❌ Failed to create correction: Correction for "kubernetes" already exists');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows an export result beside its button, in the singular for one correction', async () => {
    const f = await showApp({
      before: (fx) => {
        fx.page.services.triggerStore.addPersonalCorrection('Ann', true, 'names');
      },
    });
    openTab('Corrections');
    f.files.willAnswer('/home/ann/c.json');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Export all corrections and voice training data to a file'));
    });
    const backup = screen.getByRole('heading', { name: 'Backup & Restore' }).closest('section')!;
    expect(within(backup).getByRole('status')).toHaveTextContent('✅ Exported 1 correction (0 with voice training)');
  });

  it('removes a new correction whose training dialog closes without a sample', async () => {
    const f = await showApp();
    openTab('Corrections');
    await startTraining('Nguyễn');
    const dialog = screen.getByRole('dialog', { name: 'Voice Training' });
    expect(within(dialog).getByText('Voice Training for "Nguyễn" (Personal Correction)')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '✅ Voice Trained' })).toBeDisabled();
    await act(async () => {
      fireEvent.click(within(dialog).getByText('Close'));
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.querySelector('.status-box')).toHaveTextContent('ℹ️ Voice training cancelled - correction not saved');
    expect(f.page.services.triggerStore.getAllPersonalCorrections()).toEqual([]);
    expect(screen.getByText('No corrections found. Add your first correction above to get started!')).toBeInTheDocument();
  });

  it('keeps a new correction trained in its dialog and clears the form', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const f = await showApp({ sample: fakeSampleMedia() });
    openTab('Corrections');
    fireEvent.change(screen.getByLabelText('Category:'), { target: { value: 'technical' } });
    await startTraining('PostgreSQL');
    const dialog = screen.getByRole('dialog', { name: 'Voice Training' });
    await act(async () => {
      fireEvent.click(within(dialog).getByText('Record Sample'));
    });
    await act(async () => {
      vi.advanceTimersByTime(3000);
    });
    await vi.waitFor(() => expect(within(dialog).getByText('Saved Voice Samples (1)')).toBeInTheDocument());
    await act(async () => {
      fireEvent.keyDown(document, { key: 'Escape' });
    });
    expect(document.querySelector('.status-box')).toHaveTextContent('✅ Personal correction with voice training added successfully!');
    expect(screen.getByPlaceholderText(/e\.g\., Nguyễn/)).toHaveValue('');
    expect(screen.getByLabelText('Category:')).toHaveValue('names');
    const stored = f.page.services.triggerStore.getPersonalCorrectionByCorrectText('postgresql')!;
    expect(stored).toMatchObject({ category: 'technical', voiceSamples: [expect.stringMatching(/^data:audio\/webm;base64,/)] });
    expect(within(row('PostgreSQL')).getByText('🎤 Voice Trained')).toBeInTheDocument();
  });

  it('asks for a recording before Add Correction, and edits, toggles and deletes a row', async () => {
    const f = await showApp({
      before: (fx) => {
        fx.page.services.triggerStore.addPersonalCorrection('Ann', true, 'names');
      },
    });
    openTab('Corrections');
    field(/e\.g\., Nguyễn/, 'Kubernetes');
    fireEvent.keyDown(screen.getByPlaceholderText(/e\.g\., Nguyễn/), { key: 'Enter' });
    expect(document.querySelector('.status-box')).toHaveTextContent('❌ Please record your pronunciation before adding the correction');
    expect(within(row('Ann')).getByText('⚠️ Needs Voice Training')).toBeInTheDocument();
    fireEvent.click(within(row('Ann')).getByTitle('Disable correction'));
    expect(within(row('Ann')).getByText('Disabled')).toBeInTheDocument();
    fireEvent.click(within(row('Ann')).getByTitle('Edit this correction'));
    fireEvent.change(screen.getByPlaceholderText('Correct text'), { target: { value: '  ' } });
    fireEvent.click(screen.getByText('Save'));
    expect(screen.getByRole('alert')).toHaveTextContent('❌ Please enter the correct text first');
    fireEvent.change(screen.getByPlaceholderText('Correct text'), { target: { value: ' Anne ' } });
    fireEvent.click(screen.getByText('Save'));
    expect(f.page.services.triggerStore.getAllPersonalCorrections()).toMatchObject([{ correctText: 'Anne', isActive: false }]);
    expect(f.notice()).toEqual({ message: 'Correction updated successfully', type: 'success' });
    fireEvent.click(within(row('Anne')).getByTitle('Delete this correction'));
    expect(f.notice()).toEqual({ message: 'Correction deleted successfully', type: 'success' });
    expect(screen.getByTitle('Export all corrections and voice training data to a file')).toBeDisabled();
  });
});
