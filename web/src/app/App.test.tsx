// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import { afterAll, describe, expect, it, vi } from 'vitest';
import { createMemoryStorage } from '../lib/storage';
import { wavDecoding } from '../lib/testing/fake-audio';
import { fakeFiles } from '../lib/testing/fake-files';
import { App } from './App';
import { createAppServices } from './services';
import { ServicesProvider, useServices } from './services-context';

const testServices = () =>
  createAppServices({ storage: createMemoryStorage(), decoding: wavDecoding().factory, files: fakeFiles().access });

describe('the page root', () => {
  const quiet = vi.spyOn(console, 'log').mockImplementation(() => {});
  afterAll(() => quiet.mockRestore());

  it('renders its heading', () => {
    render(<ServicesProvider services={testServices()}><App /></ServicesProvider>);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Dorvalint');
  });

  it("shows the shell's start-up notices, and none without them", () => {
    const { unmount } = render(<ServicesProvider services={testServices()}><App /></ServicesProvider>);
    expect(screen.queryByRole('alert')).toBeNull();
    unmount();
    const message = 'Settings cannot be saved: the folder /x cannot be written, so changes are lost when Dorvalint closes.';
    window.__DORVALINT_BRIDGE__ = {
      invoke: () => Promise.resolve(null),
      listen: () => () => {},
      startupNotices: () => [{ message, type: 'error' }],
    };
    try {
      render(<ServicesProvider services={testServices()}><App /></ServicesProvider>);
      expect(screen.getByRole('alert')).toHaveTextContent(message);
    } finally {
      delete window.__DORVALINT_BRIDGE__;
    }
  });

  it('hands the views the services it was given', () => {
    function TriggerCount() {
      return <p>{useServices().triggerStore.getAllTriggers().length} triggers</p>;
    }
    render(<ServicesProvider services={testServices()}><TriggerCount /></ServicesProvider>);
    expect(screen.getByText('4 triggers')).toBeInTheDocument();
  });
});
