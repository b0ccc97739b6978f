// Hands the app's services to the views: one provider at the root, and
// `useServices` wherever a view needs one; `usePage` gives the page's
// indications store and its wiring (microphone list, hotkey checks).
import { createContext, useContext, type ReactNode } from 'react';
import type { Page } from './page';
import type { AppServices } from './services';

export type ViewPage = Pick<Page, 'pageState' | 'wiring' | 'zoom' | 'views'>;

const ServicesContext = createContext<AppServices | null>(null);
const PageContext = createContext<ViewPage | null>(null);

export function ServicesProvider({ services, children }: { services: AppServices; children: ReactNode }) {
  return <ServicesContext.Provider value={services}>{children}</ServicesContext.Provider>;
}

export function useServices(): AppServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error('useServices needs a ServicesProvider above it');
  return services;
}

export function PageProvider({ page, children }: { page: ViewPage; children: ReactNode }) {
  return <PageContext.Provider value={page}>{children}</PageContext.Provider>;
}

export function usePage(): ViewPage {
  const page = useContext(PageContext);
  if (!page) throw new Error('usePage needs a PageProvider above it');
  return page;
}
