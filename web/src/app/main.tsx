import { StrictMode } from 'react';
import './styles.css';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { createPage } from './page';
import { PageProvider, ServicesProvider } from './services-context';

// The page's one set of services and its wiring to the back end, made and
// started here, before the first render and outside any view.
const page = createPage();
page.start();
window.addEventListener('pagehide', () => page.stop(), { once: true });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ServicesProvider services={page.services}>
      <PageProvider page={page}>
        <App />
      </PageProvider>
    </ServicesProvider>
  </StrictMode>,
);
