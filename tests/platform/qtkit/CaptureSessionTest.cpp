// The capture layer over simulated devices: device list and opening,
// sessions delivering frames and sound to their outputs' delegates on the
// devices' threads, stopping (also from inside a delegate), and the
// notifications of disconnections and run-time errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/qtkit/QTKit.h"
#include "platform/qtkit/SimulatedDevices.h"
#include "platform/qtkit/SimulatedPattern.h"

using namespace platform::qtkit;

namespace {

// Devices added by a test go when it ends.
class CaptureLayerTest : public ::testing::Test {
protected:
    void TearDown() override { SimulatedDevices::reset(); }
};

// Reads the pattern of a 32-bit frame through its grey levels (every channel carries the grey).
bool sequenceOf(CVPixelBufferRef frame, uint32_t* sequence)
{
    size_t width = CVPixelBufferGetWidth(frame), height = CVPixelBufferGetHeight(frame);
    auto const* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(frame));
    std::vector<uint8_t> grey(width * height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            grey[y * width + x] = base[y * CVPixelBufferGetBytesPerRow(frame) + x * 4 + 1];
    return readSequencePattern(grey.data(), width, height, width, sequence);
}

class FrameCollector : public QTCaptureVideoPreviewOutputDelegate {
public:
    void captureOutputDidOutputVideoFrame(QTCaptureOutput*, CVImageBufferRef frame, QTSampleBuffer* sample,
                                          QTCaptureConnection* connection) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        uint32_t sequence = 0;
        sequences.push_back(sequenceOf(frame, &sequence) ? int64_t(sequence) : -1);
        sizes.emplace_back(CVPixelBufferGetWidth(frame), CVPixelBufferGetHeight(frame));
        formats.push_back(CVPixelBufferGetPixelFormatType(frame));
        mediaTypes.push_back(connection->mediaType());
        times.push_back(sample->presentationTime());
        threads.push_back(std::this_thread::get_id());
        if (onFrame)
            onFrame();
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sequences.size();
    }

    std::mutex mutex;
    std::vector<int64_t> sequences;
    std::vector<std::pair<size_t, size_t>> sizes;
    std::vector<OSType> formats;
    std::vector<std::string> mediaTypes;
    std::vector<QTTime> times;
    std::vector<std::thread::id> threads;
    std::function<void()> onFrame;
};

class SampleCollector : public QTCaptureFileOutputDelegate {
public:
    void captureOutputDidOutputSampleBuffer(QTCaptureOutput*, QTSampleBuffer* sample, QTCaptureConnection*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sample->retain();
        samples.push_back(sample);
    }
    ~SampleCollector() override
    {
        for (QTSampleBuffer* sample : samples)
            sample->release();
    }
    std::mutex mutex;
    std::vector<QTSampleBuffer*> samples;
};

struct Session {
    QTCaptureSession* session = new QTCaptureSession;
    std::vector<QTCaptureDeviceInput*> inputs;
    std::vector<QTCaptureDevice*> devices;
    ~Session()
    {
        session->stopRunning();
        for (QTCaptureDeviceInput* input : inputs) {
            session->removeInput(input);
            input->release();
        }
        for (QTCaptureDevice* device : devices)
            device->close();
        session->release();
    }
    void add(std::string const& uniqueID)
    {
        QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID(uniqueID);
        ASSERT_NE(device, nullptr) << uniqueID;
        NSError* error = nullptr;
        ASSERT_TRUE(device->open(&error));
        devices.push_back(device);
        auto* input = new QTCaptureDeviceInput(device);
        ASSERT_TRUE(session->addInput(input, &error)) << (error ? error->description() : "");
        inputs.push_back(input);
    }
};

template <class Predicate>
bool waitFor(Predicate done, double seconds = 5)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(CaptureLayerTest, ListsTheSimulatedDevicesByUniqueIDAndMediaType)
{
    SimulatedCameraScript muxed;
    muxed.uniqueID = "test-muxed";
    muxed.name = "Muxed Camera";
    muxed.muxed = true;
    SimulatedDevices::addCamera(muxed);

    QTCaptureDevice* camera = QTCaptureDevice::deviceWithUniqueID(SimulatedDevices::kDefaultCameraID);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->hasMediaType(QTMediaTypeVideo));
    EXPECT_FALSE(camera->hasMediaType(QTMediaTypeSound));
    EXPECT_EQ(camera, QTCaptureDevice::deviceWithUniqueID(SimulatedDevices::kDefaultCameraID)) << "one object per device";
    EXPECT_EQ(QTCaptureDevice::deviceWithUniqueID("no-such-device"), nullptr);

    QTCaptureDevice* microphone = QTCaptureDevice::deviceWithUniqueID(SimulatedDevices::kDefaultMicrophoneID);
    ASSERT_NE(microphone, nullptr);
    EXPECT_TRUE(microphone->hasMediaType(QTMediaTypeSound));
    EXPECT_EQ(QTCaptureDevice::inputDevicesWithMediaType(QTMediaTypeSound).size(), 1u);

    QTCaptureDevice* muxedDevice = QTCaptureDevice::deviceWithUniqueID("test-muxed");
    ASSERT_NE(muxedDevice, nullptr);
    EXPECT_EQ(muxedDevice->localizedDisplayName(), "Muxed Camera");
    EXPECT_TRUE(muxedDevice->hasMediaType(QTMediaTypeMuxed));
    auto* input = new QTCaptureDeviceInput(muxedDevice);
    ASSERT_EQ(input->connections().size(), 2u) << "pictures and sound";
    EXPECT_EQ(input->connections()[0]->mediaType(), QTMediaTypeVideo);
    EXPECT_EQ(input->connections()[1]->mediaType(), QTMediaTypeSound);
    input->release();

    SimulatedDevices::remove("test-muxed");
    EXPECT_EQ(QTCaptureDevice::deviceWithUniqueID("test-muxed"), nullptr);
}

TEST_F(CaptureLayerTest, OpeningFailsWithTheLayersErrors)
{
    SimulatedCameraScript busy;
    busy.uniqueID = "test-busy";
    busy.refuseOpen = true;
    SimulatedDevices::addCamera(busy);
    auto* pool = new NSAutoreleasePool;
    NSError* error = nullptr;
    QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID("test-busy");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->open(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), QTErrorDeviceInUseByAnotherApplication);
    EXPECT_EQ(error->domain(), QTKitErrorDomain);
    EXPECT_FALSE(device->isOpen());

    SimulatedCameraScript excluded;
    excluded.uniqueID = "test-excluded";
    excluded.refuseSession = true;
    SimulatedDevices::addCamera(excluded);
    QTCaptureDevice* other = QTCaptureDevice::deviceWithUniqueID("test-excluded");
    ASSERT_TRUE(other->open(&error));
    auto* session = new QTCaptureSession;
    auto* input = new QTCaptureDeviceInput(other);
    error = nullptr;
    EXPECT_FALSE(session->addInput(input, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), QTErrorIncompatibleInput);
    EXPECT_TRUE(session->inputs().empty());

    QTCaptureDevice* closed = QTCaptureDevice::deviceWithUniqueID(SimulatedDevices::kDefaultCameraID);
    auto* closedInput = new QTCaptureDeviceInput(closed);
    error = nullptr;
    EXPECT_FALSE(session->addInput(closedInput, &error)) << "a device that is not open";
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), QTErrorDeviceNotConnected);

    closedInput->release();
    input->release();
    session->release();
    other->close();
    pool->release();
}

TEST_F(CaptureLayerTest, DeliversNumberedFramesAtTheRequestedSizeOnTheCamerasThread)
{
    SimulatedCameraScript script;
    script.uniqueID = "test-camera";
    script.width = 64;
    script.height = 48;
    script.frameRate = 50;
    SimulatedDevices::addCamera(script);
    FrameCollector frames;
    auto* output = new QTCaptureVideoPreviewOutput;
    output->setDelegate(&frames);
    {
        Session s;
        s.add("test-camera");
        int width = 32, height = 24;
        CFNumberRef w = CFNumberCreate(nullptr, kCFNumberIntType, &width);
        CFNumberRef h = CFNumberCreate(nullptr, kCFNumberIntType, &height);
        const void* keys[] = {kCVPixelBufferWidthKey, kCVPixelBufferHeightKey};
        const void* values[] = {w, h};
        CFDictionaryRef attributes = CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks);
        output->setPixelBufferAttributes(attributes);
        CFRelease(attributes);
        CFRelease(w);
        CFRelease(h);
        ASSERT_TRUE(s.session->addOutput(output, nullptr));
        EXPECT_EQ(output->connections().size(), 1u);
        s.session->startRunning();
        EXPECT_TRUE(s.session->isRunning());
        ASSERT_TRUE(waitFor([&] { return frames.count() >= 10; }));
        s.session->stopRunning();
        size_t after = frames.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(frames.count(), after) << "no delegate call after stopRunning returned";
        s.session->removeOutput(output);
    }
    ASSERT_GE(frames.sequences.size(), 10u);
    for (size_t i = 0; i < frames.sequences.size(); ++i) {
        EXPECT_EQ(frames.sequences[i], int64_t(i)) << "frame " << i;
        EXPECT_EQ(frames.sizes[i], std::make_pair(size_t(32), size_t(24)));
        EXPECT_EQ(frames.mediaTypes[i], QTMediaTypeVideo);
        EXPECT_NE(frames.threads[i], std::this_thread::get_id());
        if (i > 0) {
            EXPECT_GT(QTTimeCompare(frames.times[i], frames.times[i - 1]), 0);
        }
    }
    output->release();
}

TEST_F(CaptureLayerTest, DisabledConnectionsDeliverNothing)
{
    SimulatedCameraScript script;
    script.uniqueID = "test-manual";
    script.manual = true;
    script.width = 32;
    script.height = 16;
    auto camera = SimulatedDevices::addCamera(script);
    FrameCollector frames;
    auto* output = new QTCaptureVideoPreviewOutput;
    output->setDelegate(&frames);
    {
        Session s;
        s.add("test-manual");
        s.session->addOutput(output, nullptr);
        EXPECT_FALSE(camera->deliverFrame()) << "not running yet";
        s.session->startRunning();
        EXPECT_TRUE(camera->deliverFrame());
        s.inputs[0]->connectionWithMediaType(QTMediaTypeVideo)->setEnabled(false);
        EXPECT_TRUE(camera->deliverFrame());
        s.inputs[0]->connectionWithMediaType(QTMediaTypeVideo)->setEnabled(true);
        EXPECT_TRUE(camera->deliverFrame());
        s.session->removeOutput(output);
    }
    EXPECT_EQ(frames.sequences, (std::vector<int64_t>{0, 2}));
    output->release();
}

TEST_F(CaptureLayerTest, SoundCarriesTheScriptedPresentationTimesAndAlignedBuffers)
{
    SimulatedMicrophoneScript script;
    script.uniqueID = "test-microphone";
    script.manual = true;
    script.sound.sampleRate = 8000;
    script.sound.channels = 2;
    script.sound.interleaved = false;
    script.sound.signal = SimulatedSoundScript::Signal::Ramp;
    script.sound.bufferFrames = 800;
    script.sound.jumps = {{2, 0.25}, {3, -0.05}};
    auto microphone = SimulatedDevices::addMicrophone(script);
    SampleCollector samples;
    auto* output = new QTCaptureMovieFileOutput;
    output->setDelegate(&samples);
    {
        Session s;
        s.add("test-microphone");
        s.session->addOutput(output, nullptr);
        s.session->startRunning();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(microphone->deliverBuffer());
        s.session->removeOutput(output);
    }
    ASSERT_EQ(samples.samples.size(), 4u);
    // 0.0 s, 0.1 s, a 0.25 s jump before the third, then 0.05 s back.
    const int64_t expected[] = {0, 800, 1600 + 2000, 2400 + 2000 - 400};
    for (size_t i = 0; i < 4; ++i) {
        QTSampleBuffer* sample = samples.samples[i];
        EXPECT_EQ(sample->formatDescription()->mediaType(), QTMediaTypeSound);
        EXPECT_EQ(sample->presentationTime().timeValue, expected[i]) << i;
        EXPECT_EQ(sample->presentationTime().timeScale, 8000);
        EXPECT_EQ(QTTimeCompare(sample->duration(), QTMakeTime(1, 10)), 0);
        AudioStreamBasicDescription format{};
        ASSERT_TRUE(sample->formatDescription()->audioStreamBasicDescription(&format));
        EXPECT_TRUE(format.mFormatFlags & kAudioFormatFlagIsNonInterleaved);
        AudioBufferList* list = sample->audioBufferListWithOptions(QTSampleBufferAudioBufferListOptionAssure16ByteAlignment);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->mNumberBuffers, 2u);
        for (uint32_t b = 0; b < 2; ++b) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(list->mBuffers[b].mData) % 16, 0u);
            EXPECT_EQ(list->mBuffers[b].mDataByteSize, 800u * 4);
        }
        // The ramp goes up on the first channel and down on the second.
        auto const* left = static_cast<const float*>(list->mBuffers[0].mData);
        auto const* right = static_cast<const float*>(list->mBuffers[1].mData);
        EXPECT_LT(left[0], left[10]);
        EXPECT_FLOAT_EQ(right[10], -left[10]);
    }
    output->release();
}

// A notification observer that records what it saw and on which thread.
struct Observed {
    std::mutex mutex;
    std::condition_variable seen;
    std::vector<std::string> names;
    std::vector<NSObject*> objects;
    std::vector<long> codes;
    std::vector<std::thread::id> threads;
    void add(NSNotification* n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(n->name());
        objects.push_back(n->object());
        NSError* error = n->userInfo() ? n->userInfo()->objectForKey<NSError>(QTCaptureSessionErrorKey) : nullptr;
        codes.push_back(error ? error->code() : 0);
        threads.push_back(std::this_thread::get_id());
        seen.notify_all();
    }
};

TEST_F(CaptureLayerTest, DisconnectionsAndRuntimeErrorsArePostedOnTheNotificationThread)
{
    SimulatedCameraScript script;
    script.uniqueID = "test-failing";
    script.width = 32;
    script.height = 16;
    script.frameRate = 100;
    script.runtimeErrorAfter = 3;
    script.runtimeErrorCode = 1208;
    script.disconnectAfter = 5;
    auto camera = SimulatedDevices::addCamera(script);
    Observed observed;
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(&observed, QTCaptureSessionRuntimeErrorNotification, nullptr,
                        [&](NSNotification* n) { observed.add(n); });
    center->addObserver(&observed, QTCaptureDeviceWasDisconnectedNotification, nullptr,
                        [&](NSNotification* n) { observed.add(n); });
    FrameCollector frames;
    auto* output = new QTCaptureVideoPreviewOutput;
    output->setDelegate(&frames);
    QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID("test-failing");
    {
        Session s;
        s.add("test-failing");
        s.session->addOutput(output, nullptr);
        s.session->startRunning();
        std::unique_lock<std::mutex> lock(observed.mutex);
        ASSERT_TRUE(observed.seen.wait_for(lock, std::chrono::seconds(5), [&] { return observed.names.size() >= 2; }));
        lock.unlock();
        EXPECT_FALSE(device->isConnected());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(frames.count(), 5u) << "nothing after the disconnection";
        ASSERT_EQ(observed.names.size(), 2u);
        EXPECT_EQ(observed.names[0], QTCaptureSessionRuntimeErrorNotification);
        EXPECT_EQ(observed.objects[0], s.session);
        EXPECT_EQ(observed.codes[0], 1208);
        EXPECT_EQ(observed.names[1], QTCaptureDeviceWasDisconnectedNotification);
        EXPECT_EQ(observed.objects[1], device);
        for (std::thread::id thread : observed.threads) {
            EXPECT_NE(thread, std::this_thread::get_id());
            EXPECT_EQ(thread, observed.threads[0]);
        }
        EXPECT_NE(observed.threads[0], frames.threads[0]) << "never on the device's thread";
        s.session->removeOutput(output);
    }
    center->removeObserver(&observed);
    camera->reconnect();
    EXPECT_TRUE(device->isConnected());
    output->release();
}

TEST_F(CaptureLayerTest, ADelegateMayStopTheSessionThatCallsIt)
{
    SimulatedCameraScript script;
    script.uniqueID = "test-self-stop";
    script.width = 32;
    script.height = 16;
    script.frameRate = 100;
    SimulatedDevices::addCamera(script);
    SimulatedMicrophoneScript sound;
    sound.uniqueID = "test-self-stop-sound";
    sound.sound.bufferFrames = 441;
    SimulatedDevices::addMicrophone(sound);
    FrameCollector frames;
    auto* output = new QTCaptureVideoPreviewOutput;
    output->setDelegate(&frames);
    {
        Session s;
        s.add("test-self-stop");
        s.add("test-self-stop-sound");
        s.session->addOutput(output, nullptr);
        frames.onFrame = [&] {
            if (frames.sequences.size() == 3)
                s.session->stopRunning(); // joins the microphone, not this thread
        };
        s.session->startRunning();
        ASSERT_TRUE(waitFor([&] { return !s.session->isRunning(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(frames.count(), 3u);
        // It can run again.
        frames.onFrame = nullptr;
        s.session->startRunning();
        ASSERT_TRUE(waitFor([&] { return frames.count() >= 6; }));
        s.session->removeOutput(output);
    }
    output->release();
}

} // namespace
