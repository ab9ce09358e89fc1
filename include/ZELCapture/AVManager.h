// A camera-and-microphone manager that a host drives directly: it selects
// the devices by their capture-device unique IDs, previews the camera in a
// view the host supplies, meters the microphone, reads and sets its input
// volume, records both into a movie (H.264 at 640 x 480, voice-quality
// AAC), and reports failures in an alert, in the error report
// "recorderError.txt" in the temporary folder and to the host's callback.
//
// Threads: the host makes the manager, calls it and destroys it on one
// thread (its main thread), and runs that thread's event loop
// (ZELCapture::runEventLoop) while it waits: alerts and the end of a
// recording are posted to that thread and the callback parent is called
// there. The devices' threads only write the audio format and the aspect,
// which the host reads under a lock.
//
// Ownership: the manager owns its session, outputs, device inputs and its
// AVHelper; it retains the capture view it is given. The callback parent is
// the host's and must outlive the manager or be replaced (null allowed).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class NSError;
class QTCaptureAudioPreviewOutput;
class QTCaptureDevice;
class QTCaptureDeviceInput;
class QTCaptureMovieFileOutput;
class QTCaptureSession;
class QTCaptureView;
struct AudioStreamBasicDescription;

namespace ZELCapture {

class AVHelper;

class AVManagerCallbackHandler {
public:
    virtual ~AVManagerCallbackHandler() = default;
    // A recording through the manager ended: `error` is the text of the
    // error that ended it, empty when none did. On the host's thread.
    virtual void avManagerFinished(std::string const& error) = 0;
};

class AVManager {
public:
    // Builds the session, the muted audio preview and the movie-file output.
    AVManager();
    // Stops the session; the helper is detached before it goes, so no
    // device thread or posted call reaches the manager afterwards.
    ~AVManager();
    AVManager(AVManager const&) = delete;
    AVManager& operator=(AVManager const&) = delete;

    void setCallbackParent(AVManagerCallbackHandler* parent) { m_callbackParent = parent; }

    // Replace the camera / microphone input; an empty ID removes it (true).
    // False, with the error shown, for a device that cannot be opened or
    // added. `source` is not used.
    bool setVideoDeviceId(std::string const& id);
    bool setAudioDeviceAndSourceId(std::string const& id, int source);
    std::string videoDeviceId() const;
    std::string audioDeviceId() const;
    bool hasVideo() const { return m_videoInput != nullptr; }
    bool hasAudio() const { return m_audioInput != nullptr; }
    int audioSourceId() const { return 0; }

    // Opens the devices last selected afresh and runs the session.
    bool startSession();
    // Removes both inputs (the stored IDs become empty) and stops the session.
    bool stopSession();
    bool isSessionRunning() const;

    // The view shows the session (640 x 480 frames) until removed. Retained.
    void addCaptureView(QTCaptureView* view);
    void removeCaptureView();
    QTCaptureView* captureView() const { return m_captureView; }

    // Runs the session when needed and sets the compression options of the
    // movie-file output's connections.
    void prepareRecording();
    // The movie startRecording records into (empty: no movie is written).
    void setFilenameAndPath(std::string const& path) { m_fileName = path; }
    void startRecording();
    // Only with both a camera and a microphone input.
    void pauseRecording();
    void unpauseRecording();
    // End the movie; its end reaches qtkitFinished (and the callback) on
    // the host's thread.
    void stopRecording();
    void abortRecording();
    bool isRecording() const { return m_recording; }
    bool isPaused() const { return m_paused; }
    bool done() const { return m_done; }

    // The microphone's stream format and the camera's picture aspect, as
    // the devices last delivered them (any thread).
    void setAudioASBD(AudioStreamBasicDescription const& format);
    AudioStreamBasicDescription audioASBD() const;
    void setAspectRatio(int width, int height);
    void aspectRatio(int* width, int* height) const;

    void setAudioPeak(float) {}
    // 20 x 10^(dB / 20) of the loudest channel's average power; 0 without a level.
    float audioPeak() const;
    // The microphone's input volume: set as a percentage (clamped to
    // 0..100), read as a scalar 0..1.
    void setMasterVolume(float percent);
    float audioMasterVolume() const;

    // The end of a recording (host's thread): stops the session, writes the
    // error report for `error` and tells the callback parent.
    void qtkitFinished(NSError* error);

private:
    friend class AVHelper;
    struct Shared;
    struct HostThread;
    struct DeviceKind;
    static const DeviceKind kVideoKind;
    static const DeviceKind kAudioKind;
    bool replaceInput(DeviceKind const& kind, std::string const& id);
    QTCaptureDevice* microphoneDevice() const;
    // Any thread: runs `call` on the host's thread unless the manager has
    // gone by then.
    void postToHost(std::function<void(AVManager&)> call) const;
    // The error display (host's thread): the log lines and the alert.
    void showError(NSError* error);
    // The manager's error for a session error of `code` (autoreleased);
    // null for a code that shows nothing.
    static NSError* sessionErrorFor(long code, NSError* given);

    std::string m_audioDeviceId;
    std::string m_videoDeviceId;
    QTCaptureSession* m_session;
    QTCaptureView* m_captureView = nullptr;
    QTCaptureDeviceInput* m_videoInput = nullptr;
    QTCaptureDeviceInput* m_audioInput = nullptr;
    QTCaptureAudioPreviewOutput* m_audioPreviewOutput;
    QTCaptureMovieFileOutput* m_movieFileOutput;
    std::atomic<bool> m_recording{false};
    std::atomic<bool> m_paused{false};
    std::string m_fileName;
    std::atomic<bool> m_done{false};
    AVHelper* m_delegate;
    AVManagerCallbackHandler* m_callbackParent = nullptr;
    std::unique_ptr<Shared> m_shared; // the audio format and the aspect, under its lock
    std::shared_ptr<HostThread> m_hostThread;
};

} // namespace ZELCapture
