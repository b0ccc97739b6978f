// The recording indicator page's start-up. The build puts this script inline,
// at the end of the page, as a classic script: the pill is made once the
// document has been parsed, after the "ready" line.
import { RecordingPopup } from './recording-popup';

declare global {
  interface Window {
    recordingPopup?: RecordingPopup;
  }
}

console.log('🎬 Recording popup initialized');

function createPopup(): void {
  window.recordingPopup = new RecordingPopup();
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', createPopup);
} else {
  createPopup();
}

window.addEventListener('error', (event) => {
  console.error('🚫 Popup error:', event.error || event.message);
  if (window.recordingPopup) window.recordingPopup.showError('Internal Error');
});

console.log('✅ Recording popup ready');
