export { hasBridge, invoke, listen, startupNotices, type Invoke, type Listen, type StartupNotice, type Unlisten } from './bridge';
export type * from './commands';
export type * from './events';
