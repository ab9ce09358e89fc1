#include "output/quicktime/QTTextTrack.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ZELCapture/ZELException.h"
#include "output/quicktime/MediaSegment.h"
#include "output/quicktime/QTRecoveryWriterFile.h"

namespace {

// The string's UTF-8 bytes as a new data object (the caller releases it).
CFDataRef externalRepresentation(CFStringRef text)
{
    if (!text)
        return nullptr;
    if (const char* p = CFStringGetCStringPtr(text, kCFStringEncodingUTF8))
        return CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(p), CFIndex(std::strlen(p)));
    std::vector<char> buffer(size_t(CFStringGetLength(text)) * 4 + 1);
    if (!CFStringGetCString(text, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8))
        return nullptr;
    return CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(buffer.data()), CFIndex(std::strlen(buffer.data())));
}

template <class T>
void put(std::vector<uint8_t>& record, T value)
{
    auto p = reinterpret_cast<const uint8_t*>(&value);
    record.insert(record.end(), p, p + sizeof value);
}

} // namespace

QTTextTrack::QTTextTrack(unsigned int index, Movie movie, QTRecoveryWriterFile* recoveryFile)
    : m_track(nullptr), m_media(nullptr), m_reserved(0), m_recoveryFile(nullptr), m_timeMediaAtStart(0),
      m_index(index)
{
    m_track = NewMovieTrack(movie, 0, 0, 0);
    if (GetMoviesError() != noErr || !m_track)
        throw SetupException("Unable to create text track.", 0);
    m_media = NewTrackMedia(m_track, TextMediaType, 600, nullptr, 0);
    if (GetMoviesError() != noErr || !m_media)
        throw SetupException("Unable to create text media.", 0);
    SetTrackEnabled(m_track, true);
    Object::setObject(m_recoveryFile, recoveryFile);
}

QTTextTrack::~QTTextTrack() { Object::setObject(m_recoveryFile, static_cast<QTRecoveryWriterFile*>(nullptr)); }

void QTTextTrack::writeTextSample(CFStringRef text, long long duration)
{
    Rect box{0, 0, 100, 200};
    MediaHandler handler = GetMediaHandler(m_media);
    int32_t encoding = 256;
    if (TextMediaSetTextSampleData(handler, &encoding, kTextEncodingProperty) != noErr)
        throw ZELException("Error setting text sample data");
    SetMediaLanguage(m_media, 0);
    if (GetMoviesError() != noErr)
        throw ZELException("Error setting the media language.");
    CFDataRef utf8 = externalRepresentation(text);
    if (!utf8)
        throw ZELException("Error creating text media sample's external representation!");
    OSErr err = TextMediaAddTextSample(handler, reinterpret_cast<const char*>(CFDataGetBytePtr(utf8)),
                                       uint32_t(CFDataGetLength(utf8)), 0, 0, 0, nullptr, nullptr, teCenter, &box,
                                       dfClipToTextBox, 0, 0, 0, nullptr, TimeValue(uint32_t(duration)), nullptr);
    if (err != noErr) {
        CFRelease(utf8);
        throw ZELException("Error adding text media sample");
    }
    try {
        if (m_recoveryFile)
            writeRecoveryData(utf8, duration);
    } catch (...) {
        CFRelease(utf8);
        throw;
    }
    CFRelease(utf8);
}

void QTTextTrack::startTrack()
{
    if (BeginMediaEdits(m_media) != noErr)
        throw SetupException("Unable to begin text media edits.", 0);
    m_timeMediaAtStart = 0;
    if (m_recoveryFile)
        writeRecoveryHeader();
}

void QTTextTrack::unpauseTrack()
{
    m_timeMediaAtStart = GetMediaDuration(m_media);
    if (BeginMediaEdits(m_media) != noErr)
        throw SetupException("Unable to begin text media edits.", 0);
}

TimeRecord QTTextTrack::getCurrentMediaSegmentTimeRecord()
{
    return mediaSegmentTimeRecord(m_media, m_timeMediaAtStart);
}

void QTTextTrack::insertMediaIntoTrackWithDuration(TimeRecord d)
{
    if (EndMediaEdits(m_media) != noErr)
        throw ZELException("Error in QTTextTrack::finalizeTrack");
    // Only the segment since the last insertion: inserting the whole media
    // again at every pause would repeat and reorder the text.
    ConvertTimeScale(&d, GetMediaTimeScale(m_media));
    uint32_t segment = uint32_t(GetMediaDuration(m_media) - m_timeMediaAtStart);
    uint32_t n = std::min(segment, uint32_t(d.value));
    if (n == 0)
        return;
    if (InsertMediaIntoTrack(m_track, GetTrackDuration(m_track), m_timeMediaAtStart, TimeValue(n), 0x10000) != noErr) {
        std::printf("TextTrack m_Media duration = %d\n", int(GetMediaDuration(m_media)));
        throw ZELException("Error in QTTextTrack::finalizeTrack");
    }
}

void QTTextTrack::insertMediaIntoTrackWithMediaDuration()
{
    insertMediaIntoTrackWithDuration(mediaDurationTimeRecord(m_media));
}

void QTTextTrack::writeRecoveryHeader()
{
    std::vector<uint8_t> record{'Q', 'T', 'T', 'H'};
    put<uint32_t>(record, m_index);
    put<uint32_t>(record, m_reserved);
    QTRecoveryWriterFile::Lock lock(m_recoveryFile);
    m_recoveryFile->appendRecord(record.data(), record.size(), true);
}

void QTTextTrack::writeRecoveryData(CFDataRef utf8Text, long long duration)
{
    std::vector<uint8_t> record{'Q', 'T', 'T', 'S'};
    put<uint32_t>(record, m_index);
    put<uint32_t>(record, uint32_t(CFDataGetLength(utf8Text)));
    put<uint32_t>(record, kCFStringEncodingUTF8);
    record.insert(record.end(), CFDataGetBytePtr(utf8Text), CFDataGetBytePtr(utf8Text) + CFDataGetLength(utf8Text));
    put<int64_t>(record, duration);
    QTRecoveryWriterFile::Lock lock(m_recoveryFile);
    m_recoveryFile->appendRecord(record.data(), record.size(), true);
}
