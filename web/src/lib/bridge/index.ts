export { hasBridge, invoke, listen, type Invoke, type Unlisten } from './bridge';
export type * from './commands';
