// Writes each slide's title, text and notes as time-stamped records into three
// side files ("/slideTitles.dat", "/slideTexts.dat", "/slideNotes.dat" in the
// metadata folder). startCapture and stopCapture run on the recorder's thread,
// event on the presentation input's write thread.
#pragma once

#include <string>

#include "core/sidefiles/BinaryWriter.h"
#include "inputs/slides/SlideInfo.h"

namespace ZELCapture {

class PresentationDataPoller;

class PresentationDataWriter : public Handler<PresentationDataPoller, SlideInfo> {
public:
    // The files are directory + each name (the names begin with "/").
    PresentationDataWriter(std::string const& directory, std::string const& titlesName, std::string const& textsName,
                           std::string const& notesName);
    ~PresentationDataWriter() override = default;

    // Creates the three files with their headers; a file that cannot be made is
    // reported once on standard error and its records are lost, the others go on.
    void startCapture() override;
    void stoppingCapture() override {}
    void stopCapture() override;
    double pausingCapture(double) override { return 0.0; }
    void pauseCapture(double) override {}
    void unpauseCapture() override {}
    int getNumScreenFramesWritten() override { return 0; }
    double maxSecondsRecorded() const override { return 0.0; }
    double minSecondsRecorded() const override { return 0.0; }
    double pauseBufferLength() override { return 0.0; }

    void addInput(PresentationDataPoller*) override {}
    // Writes the slot's title, body and notes (those it has), each flushed to
    // disk before this returns, then frees the slot.
    void event(PresentationDataPoller* poller, Buffer<SlideInfo>* slot) override;

private:
    std::string m_directory;
    std::string m_titlesName;
    std::string m_textsName;
    std::string m_notesName;
    BinaryWriter<PresentationDataPoller, std::string> m_titles;
    BinaryWriter<PresentationDataPoller, std::string> m_texts;
    BinaryWriter<PresentationDataPoller, std::string> m_notes;
};

// The text as UTF-8; what cannot be converted becomes U+FFFD.
std::string slideTextUTF8(CFStringRef text);

} // namespace ZELCapture
