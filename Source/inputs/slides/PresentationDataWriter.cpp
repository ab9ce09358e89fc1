#include "inputs/slides/PresentationDataWriter.h"

#include <vector>

namespace ZELCapture {

std::string slideTextUTF8(CFStringRef text)
{
    const CFIndex length = CFStringGetLength(text);
    std::vector<char> buffer(size_t(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)) + 1);
    if (CFStringGetCString(text, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8))
        return std::string(buffer.data());
    // The text came from another program: a character that does not convert
    // must not end the recording.
    std::u16string units(size_t(length), u'\0');
    CFStringGetCharacters(text, CFRangeMake(0, length), reinterpret_cast<UniChar*>(units.data()));
    return platform::corefoundation::utf8FromUtf16(units.data(), units.size());
}

PresentationDataWriter::PresentationDataWriter(std::string const& directory, std::string const& titlesName,
                                               std::string const& textsName, std::string const& notesName)
    : m_directory(directory), m_titlesName(titlesName), m_textsName(textsName), m_notesName(notesName),
      m_titles(directory + titlesName), m_texts(directory + textsName), m_notes(directory + notesName)
{
    for (auto* writer : {&m_titles, &m_texts, &m_notes})
        writer->m_flushEveryRecord = true; // every record is on disk when event() returns
}

void PresentationDataWriter::startCapture()
{
    m_titles.startCapture();
    m_texts.startCapture();
    m_notes.startCapture();
}

void PresentationDataWriter::stopCapture()
{
    m_titles.stopCapture();
    m_texts.stopCapture();
    m_notes.stopCapture();
}

void PresentationDataWriter::event(PresentationDataPoller* poller, Buffer<SlideInfo>* slot)
{
    slot->m_lock.lockForWriting();
    SlideInfo const& slide = slot->m_value;
    struct Stream {
        CFStringRef text;
        BinaryWriter<PresentationDataPoller, std::string>* writer;
    };
    for (Stream const& stream : {Stream{slide.title(), &m_titles}, Stream{slide.body(), &m_texts},
                                 Stream{slide.notes(), &m_notes}}) {
        if (!stream.text)
            continue;
        Buffer<std::string> record;
        record.m_lock.lockForCapture();
        record.m_value = slideTextUTF8(stream.text);
        record.m_time = slot->m_time;
        record.m_lock.unlockFromCapture();
        stream.writer->event(poller, &record);
    }
    slot->m_lock.unlockFromWriting();
}

} // namespace ZELCapture
