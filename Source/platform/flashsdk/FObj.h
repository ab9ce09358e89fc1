// The tag object model: a movie is an FObjCollection of tags (FObj), each of
// which writes itself into an FSWFStream. The collection owns its tags and
// hands out the character IDs of the tags made for it. A collection and its
// tags belong to one writer and are used under that writer's own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/flashsdk/FSWFStream.h"

class FObj {
public:
    virtual ~FObj() = default;
    virtual void WriteToSWFStream(FSWFStream* stream) = 0;
    virtual bool IsShowFrame() { return false; }
};

// A definition tag; ID() is its character ID (0 for a tag without one).
class FDT : public FObj {
public:
    void WriteToSWFStream(FSWFStream*) override {}
    virtual uint16_t ID() { return 0; }
};

// A control tag.
class FCT : public FObj {
public:
    void WriteToSWFStream(FSWFStream*) override {}
};

class FObjCollection {
public:
    FObjCollection() = default;
    FObjCollection(FObjCollection const&) = delete;
    FObjCollection& operator=(FObjCollection const&) = delete;

    // Appends the tag and takes it over; a ShowFrame counts one more frame.
    void AddFObj(FObj* tag);

    // The next character ID of this movie: adds 1 to the movie's own 16-bit
    // counter and returns the new value. Every character tag made for this
    // movie takes its ID from here when it is made, so two movies recorded at
    // once never disturb each other's IDs. The counter never wraps: once it
    // reaches 65535 it stays there, and a caller that needs distinct IDs asks
    // IDsLeft() before it makes its tags.
    uint16_t Increment();
    // The last ID handed out (0 before the first).
    uint16_t CurrentID() const { return m_lastID; }
    // How many more distinct IDs Increment can hand out.
    uint32_t IDsLeft() const { return 0xFFFFu - m_lastID; }

    // Writes the movie: header (FWS, `version`, file length, the stage
    // {0, xmax, 0, ymax} in twips, `fps` (at most 255) as 8.8, the ShowFrame count), every
    // tag in order and an End tag. Links are not followed where the file sits
    // in a folder others may write to (such as /tmp). Afterwards the ID counter
    // is back at 0. False when the file cannot be written in full (a partial
    // file is removed), a tag cannot be encoded, or the movie is too large for
    // SWF's 32-bit length.
    bool CreateMovie(const char* path, long xmax, long ymax, unsigned long fps, unsigned char version);

    int FrameCount() const { return m_frameCount; }
    size_t TagCount() const { return m_tags.size(); }
    FObj* TagAt(size_t index) const { return m_tags[index].get(); }

private:
    std::vector<std::unique_ptr<FObj>> m_tags;
    int m_frameCount = 0;
    uint16_t m_lastID = 0;
};
