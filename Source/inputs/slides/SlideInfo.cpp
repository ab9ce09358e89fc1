#include "inputs/slides/SlideInfo.h"

#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

namespace {

CFStringRef copyOf(CFStringRef s) { return s ? CFStringCreateCopy(kCFAllocatorDefault, s) : nullptr; }

void replace(CFStringRef& field, CFStringRef value)
{
    if (value)
        CFRetain(value);
    if (field)
        CFRelease(field);
    field = value;
}

// The field followed by the text and a newline, in place of the field.
void appendToString(CFStringRef* field, CFStringRef text)
{
    ZEL_ASSERT(field != NULL);
    CFMutableStringRef joined = *field ? CFStringCreateMutableCopy(kCFAllocatorDefault, 0, *field)
                                       : CFStringCreateMutable(kCFAllocatorDefault, 0);
    CFStringAppend(joined, text);
    CFStringAppend(joined, CFSTR("\n"));
    if (*field)
        CFRelease(*field);
    *field = joined;
}

} // namespace

SlideInfo::SlideInfo() : SlideInfo(0.0) {}

SlideInfo::SlideInfo(double time)
    : written(false), m_time(time), m_slideId(0), m_number(0), m_title(nullptr), m_body(nullptr), m_notes(nullptr),
      m_presentationSoftware(nullptr)
{
}

SlideInfo::SlideInfo(SlideInfo const& other)
    : Object(), written(other.written), m_time(other.m_time), m_slideId(other.m_slideId), m_number(other.m_number),
      m_title(copyOf(other.m_title)), m_body(copyOf(other.m_body)), m_notes(copyOf(other.m_notes)),
      m_presentationSoftware(copyOf(other.m_presentationSoftware))
{
}

SlideInfo& SlideInfo::operator=(SlideInfo const& other)
{
    if (this == &other)
        return *this;
    reset();
    m_time = other.m_time;
    m_slideId = other.m_slideId;
    m_number = other.m_number;
    m_title = copyOf(other.m_title);
    m_body = copyOf(other.m_body);
    m_notes = copyOf(other.m_notes);
    m_presentationSoftware = copyOf(other.m_presentationSoftware);
    return *this;
}

SlideInfo::~SlideInfo() { reset(); }

void SlideInfo::reset()
{
    m_time = 0;
    m_slideId = 0;
    m_number = 0;
    written = false;
    for (CFStringRef* field : {&m_title, &m_body, &m_notes, &m_presentationSoftware}) {
        if (*field)
            CFRelease(*field);
        *field = nullptr;
    }
}

void SlideInfo::setTitle(CFStringRef title) { replace(m_title, title); }
void SlideInfo::setBody(CFStringRef body) { replace(m_body, body); }
void SlideInfo::setNotes(CFStringRef notes) { replace(m_notes, notes); }

void SlideInfo::setPresentationSoftware(std::string const& name)
{
    if (m_presentationSoftware)
        CFRelease(m_presentationSoftware);
    m_presentationSoftware = CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingASCII);
}

void SlideInfo::appendToBody(CFStringRef text)
{
    if (text)
        appendToString(&m_body, text);
}

void SlideInfo::appendToNotes(CFStringRef text)
{
    if (text)
        appendToString(&m_notes, text);
}

} // namespace ZELCapture
