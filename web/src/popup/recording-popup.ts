// The recording indicator's pill: a counter while recording, a spinner while
// processing, "Error" for a moment after a failure.
import { listenToShell, type PopupCommandPayload, type RecordingStatePayload } from './shell-events';

const COUNTER_STEP_MS = 100;
const ERROR_SHOWN_MS = 3000;
const HIDE_FADE_MS = 300;

export type PopupState = 'recording' | 'processing' | 'error';

function element(tag: string, className: string, text?: string): HTMLElement {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// The page's markup always holds the pill and its text.
function byId(id: string): HTMLElement {
  return document.getElementById(id) as HTMLElement;
}

export class RecordingPopup {
  popup: HTMLElement = byId('popup');
  text: HTMLElement | null = byId('text');
  startTime = Date.now();
  isRecording = true;
  durationInterval: number | null = null;
  state: PopupState = 'recording';
  // Pending timers of earlier looks; a newer look cancels them so an old
  // error or fade cannot hide the pill the user is looking at now.
  errorHideTimer: number | null = null;
  fadeTimer: number | null = null;

  constructor() {
    listenToShell(this);
    this.startDurationCounter();
  }

  applyRecordingState(payload: RecordingStatePayload): void {
    if (payload.error !== undefined && payload.error !== null && payload.error !== false) {
      this.showError(payload.error);
    } else if (payload.isRecording === true) {
      this.startRecording();
    } else {
      this.startProcessing();
    }
  }

  applyCommand(payload: PopupCommandPayload): void {
    switch (payload.type) {
      case 'show':
        this.show();
        break;
      case 'hide':
        this.hide();
        break;
      case 'error':
        this.showError(payload.message);
        break;
      case 'reset':
        this.reset();
        break;
      default:
        break;
    }
  }

  elapsedSeconds(): number {
    // A clock set back must not show a negative time.
    return Math.max(0, Date.now() - this.startTime) / 1000;
  }

  startDurationCounter(): void {
    this.stopDurationCounter();
    this.durationInterval = window.setInterval(() => {
      if (this.isRecording && this.text) {
        this.text.textContent = this.elapsedSeconds().toFixed(1) + 's';
      }
    }, COUNTER_STEP_MS);
  }

  stopDurationCounter(): void {
    if (this.durationInterval !== null) {
      clearInterval(this.durationInterval);
      this.durationInterval = null;
    }
  }

  cancelErrorHide(): void {
    if (this.errorHideTimer !== null) {
      clearTimeout(this.errorHideTimer);
      this.errorHideTimer = null;
    }
  }

  startRecording(): void {
    console.log('🎤 Starting recording mode');
    this.cancelErrorHide();
    this.state = 'recording';
    this.isRecording = true;
    this.startTime = Date.now();
    this.popup.className = 'recording-popup';
    const text = element('span', 'text', '0.0s');
    text.id = 'text';
    this.popup.replaceChildren(element('div', 'recording-dot'), text);
    this.text = document.getElementById('text');
    this.startDurationCounter();
    this.show();
  }

  startProcessing(): void {
    console.log('⚙️ Starting processing mode');
    this.cancelErrorHide();
    this.state = 'processing';
    this.isRecording = false;
    this.popup.className = 'recording-popup processing';
    this.popup.replaceChildren(element('div', 'processing-spinner'), element('span', 'text', 'Processing...'));
    this.stopDurationCounter();
    this.show();
  }

  showError(message: unknown): void {
    console.error('❌ Showing error:', message);
    this.cancelErrorHide();
    this.state = 'error';
    this.isRecording = false;
    this.popup.className = 'recording-popup error';
    // The message is for the log only; the pill always reads "Error".
    this.popup.replaceChildren(element('span', 'text', 'Error'), element('div', 'status-indicator'));
    this.stopDurationCounter();
    this.show();
    this.errorHideTimer = window.setTimeout(() => {
      this.errorHideTimer = null;
      this.hide();
    }, ERROR_SHOWN_MS);
  }

  show(): void {
    if (this.fadeTimer !== null) {
      clearTimeout(this.fadeTimer);
      this.fadeTimer = null;
    }
    this.popup.style.display = 'flex';
    this.popup.style.opacity = '1';
  }

  hide(): void {
    this.popup.style.opacity = '0';
    if (this.fadeTimer !== null) clearTimeout(this.fadeTimer);
    this.fadeTimer = window.setTimeout(() => {
      this.fadeTimer = null;
      this.popup.style.display = 'none';
    }, HIDE_FADE_MS);
  }

  reset(): void {
    console.log('🔄 Resetting popup');
    this.state = 'recording';
    this.isRecording = true;
    this.startTime = Date.now();
    this.startRecording();
  }

  cleanup(): void {
    console.log('🧹 Cleaning up popup');
    this.stopDurationCounter();
    this.cancelErrorHide();
    this.hide();
  }

  getState(): { state: PopupState; isRecording: boolean; duration: number } {
    return {
      state: this.state,
      isRecording: this.isRecording,
      duration: this.isRecording ? this.elapsedSeconds() : 0,
    };
  }
}
