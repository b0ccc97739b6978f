export { hasBridge, invoke, listen, startupNotices, type Invoke, type StartupNotice, type Unlisten } from './bridge';
export type * from './commands';
