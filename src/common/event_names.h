#pragma once
// The events the back end sends to its pages. The page keeps the same names
// with their payloads in one typed table; a contract test compares the two.
#include <array>
#include <string_view>

namespace dorva::events {

inline constexpr char kStartRecording[] = "start-recording";
inline constexpr char kStopAndPaste[] = "stop-and-paste";
inline constexpr char kActivateAggressivePolling[] = "activate-aggressive-polling";
inline constexpr char kEmergencyTranscriptionNeeded[] = "emergency-transcription-needed";
inline constexpr char kTimeoutCompletion[] = "timeout-completion";
inline constexpr char kNavigateToSettings[] = "navigate-to-settings";
inline constexpr char kSingleInstanceNotification[] = "single-instance-notification";
inline constexpr char kMonitorChange[] = "monitor-change";
inline constexpr char kRestartNotification[] = "restart-notification";
inline constexpr char kEmergencyTranscriptionTrigger[] = "emergency-transcription-trigger";
// For the recording popups.
inline constexpr char kRecordingState[] = "recording-state";

inline constexpr std::array<std::string_view, 11> kAll = {
    kStartRecording,
    kStopAndPaste,
    kActivateAggressivePolling,
    kEmergencyTranscriptionNeeded,
    kTimeoutCompletion,
    kNavigateToSettings,
    kSingleInstanceNotification,
    kMonitorChange,
    kRestartNotification,
    kEmergencyTranscriptionTrigger,
    kRecordingState,
};

}  // namespace dorva::events
