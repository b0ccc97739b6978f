// The trigger file service over a store fixture, fake files and real backups;
// what it logs or warns is kept in `said`.
import { fakeFiles } from '../../../lib/testing/fake-files';
import { createBackups } from '../files/backups';
import { createTriggerFileService } from '../files/trigger-file-service';
import { storeFixture } from './store-fixture';

export function fileServiceFixture(files = fakeFiles()) {
  const fixture = storeFixture();
  const quiet = () => {};
  const said: string[] = [];
  const backups = createBackups({ storage: fixture.storage, now: fixture.now, log: quiet, warn: quiet });
  const service = createTriggerFileService({
    files: files.access,
    store: fixture.store,
    backups,
    now: fixture.now,
    log: (line) => said.push(String(line)),
    warn: (line) => said.push(String(line)),
    error: quiet,
  });
  return { ...fixture, files, backups, service, said };
}
