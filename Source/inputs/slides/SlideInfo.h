// One sampled slide: when it was seen, which slide it is, and its texts. Made
// and read on the presentation poll thread; the poller's ring holds a copy that
// the write thread reads (PresentationDataPoller).
#pragma once

#include <string>

#include "ZELCapture/Object.h"
#include "platform/corefoundation/CoreFoundation.h"

namespace ZELCapture {

class SlideInfo : public virtual Object {
public:
    SlideInfo();
    explicit SlideInfo(double time);
    // Copies every field, the written flag included, and makes copies of the strings.
    SlideInfo(SlideInfo const& other);
    // Copies everything but the written flag, which becomes false.
    SlideInfo& operator=(SlideInfo const& other);
    ~SlideInfo() override;

    // Everything back to zero, null and false; the strings are released.
    void reset();

    double time() const { return m_time; }
    int slideId() const { return m_slideId; }
    int number() const { return m_number; }
    // Borrowed: valid while the field keeps them.
    CFStringRef title() const { return m_title; }
    CFStringRef body() const { return m_body; }
    CFStringRef notes() const { return m_notes; }
    CFStringRef presentationSoftware() const { return m_presentationSoftware; }

    void setTime(double time) { m_time = time; }
    void setSlideId(int id) { m_slideId = id; }
    void setNumber(int number) { m_number = number; }
    // Retain the new string (null clears the field) and release the old one.
    void setTitle(CFStringRef title);
    void setBody(CFStringRef body);
    void setNotes(CFStringRef notes);
    void setPresentationSoftware(std::string const& name);
    // Add the text and a newline to the field; a null text changes nothing.
    void appendToBody(CFStringRef text);
    void appendToNotes(CFStringRef text);

    // Set by the poller once the slide has gone to the writer.
    bool written;

private:
    double m_time;   // CFAbsoluteTime at which the show was seen playing
    int m_slideId;   // Keynote's slide ID; 0 for PowerPoint
    int m_number;    // PowerPoint's slide number; 0 for Keynote
    CFStringRef m_title;
    CFStringRef m_body;
    CFStringRef m_notes;
    CFStringRef m_presentationSoftware;
};

} // namespace ZELCapture
