// The handler that writes one side file: a 20-byte header ("bnfh", a zero
// byte, three zero bytes, version 1 as 32 bits, the start time as a double),
// then one record per sample (its time as a double, then its value).
//
// startCapture() and stopCapture() run on the recorder's thread, before the
// source starts and after it has stopped; event() on the source's thread.
#pragma once

#include <cstring>
#include <string>

#include "ZELCapture/Handler.h"
#include "core/sidefiles/BinaryIO.h"
#include "core/foundation/Buffer.h"
#include "core/sidefiles/SideFileStream.h"
#include "platform/corefoundation/CFTime.h"

namespace ZELCapture {

template <class I, class T>
class BinaryWriter : public Handler<I, T> {
public:
    explicit BinaryWriter(std::string const& path) : m_path(path), m_captureStartTime(0) {}
    ~BinaryWriter() override = default;

    // Creates (or truncates) the file and writes the header. A file that cannot
    // be made is reported on standard error; the recording goes on without it.
    void startCapture() override
    {
        m_stream.open(m_path);
        m_captureStartTime = CFAbsoluteTimeGetCurrent();
        char header[20] = {'b', 'n', 'f', 'h', 0, 0, 0, 0};
        const int32_t version = 1;
        std::memcpy(header + 8, &version, sizeof version);
        std::memcpy(header + 12, &m_captureStartTime, sizeof m_captureStartTime);
        m_stream.write(header, sizeof header);
    }
    void stoppingCapture() override {}
    void stopCapture() override { m_stream.close(); }
    double pausingCapture(double) override { return 0.0; }
    void pauseCapture(double) override {}
    void unpauseCapture() override {}
    int getNumScreenFramesWritten() override { return 0; }
    double maxSecondsRecorded() const override { return 0.0; }
    double minSecondsRecorded() const override { return 0.0; }
    double pauseBufferLength() override { return 0.0; }

    void addInput(I*) override {}
    // Waits until the sample is captured, writes its record and frees the slot.
    void event(I*, Buffer<T>* buffer) override
    {
        buffer->m_lock.lockForWriting();
        binaryWrite<double>(buffer->m_time, &m_stream);
        binaryWrite<T>(buffer->m_value, &m_stream);
        if (m_flushEveryRecord)
            m_stream.flush();
        buffer->m_lock.unlockFromWriting();
    }

    std::string const& path() const { return m_path; }
    double captureStartTime() const { return m_captureStartTime; }

    bool m_flushEveryRecord = false;

private:
    std::string m_path;
    SideFileStream m_stream;
    double m_captureStartTime;
};

} // namespace ZELCapture
