// Writes one event per screen frame into the cursor-image stream: its time in
// frame periods, the cursor's identity, visibility, image and hot spot, in the
// orientation of the frames. The stream is flushed after the first event of
// a recording and after every 15th from then on.
#pragma once

#include <boost/scoped_ptr.hpp>
#include <cstdint>
#include <string>

#include "output/cursordata/CursorDataHandler.h"
#include "platform/cursordata/ZELCursorData.h"

namespace ZELCapture {

class ZELCursorDataHandler : public CursorDataHandler {
public:
    // Creates the stream at `path` (SetupException when it cannot).
    explicit ZELCursorDataHandler(std::string const& path);
    ~ZELCursorDataHandler() override;

    // Time and event count back to 0.
    void start() override;
    void stop() override;
    // Writes an event for a cursor that holds pixels. The frame's cursor is
    // turned to the stream's orientation in place: a flipped frame's cursor
    // rows are reversed; otherwise the hot spot's y is counted from the bottom.
    void cursorEvent(CursorBuffer* cursor, bool flipped, int frameCount, int timeScale) override;

    ZELCursorData::Writer* writer() const { return m_writer.get(); }

private:
    boost::scoped_ptr<ZELCursorData::Writer> m_writer;
    int32_t m_time;       // frame periods stamped since start
    int32_t m_eventCount; // events handled since start
};

} // namespace ZELCapture
