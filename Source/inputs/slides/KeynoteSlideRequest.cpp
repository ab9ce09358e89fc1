#include "inputs/slides/KeynoteSlideRequest.h"

#include "inputs/slides/PresentationWatcher.h"

namespace ZELCapture {

namespace {

constexpr uint32_t kGetData = FOUR_CHAR_CODE("getd");

} // namespace

std::unique_ptr<SlideInfo> KeynoteSlideRequest::execute()
{
    PresentationWatcher* keynote = watcher();
    ProcessSerialNumber psn{0, kNoProcess};
    bool playing = false;
    if (keynote->findProcess(&psn) != 1 ||
        !keynote->getValueFromAppleScript(&psn, &playing, kGetData, playingFormatString()) || !playing) {
        keynote->clearFirstSlideIsSet();
        return nullptr;
    }
    const double time = CFAbsoluteTimeGetCurrent();
    int id = 0;
    if (!keynote->getValueFromAppleScript(&psn, &id, kGetData, currentSlideIdFormatString()))
        return nullptr;
    auto info = std::make_unique<SlideInfo>(time);
    info->setPresentationSoftware(keynote->name());
    info->setSlideId(id);
    if (!keynote->isDifferentSlideId(id))
        return info;
    bool skipped = false;
    if (!keynote->getValueFromAppleScript(&psn, &skipped, kGetData, skippedFormatString(), id) || skipped)
        return info;
    struct Text {
        int bit;
        char const* format;
        void (SlideInfo::*set)(CFStringRef);
    };
    for (Text const& text : {Text{kSlideTitle, titleFormatString(), &SlideInfo::setTitle},
                             Text{kSlideBody, bodyFormatString(), &SlideInfo::setBody},
                             Text{kSlideNotes, notesFormatString(), &SlideInfo::setNotes}}) {
        if (!(slideDataCaptureMask() & text.bit))
            continue;
        CFStringRef value = nullptr;
        if (keynote->getValueFromAppleScript(&psn, &value, kGetData, text.format, id) && value) {
            ((*info).*text.set)(value);
            CFRelease(value);
        }
    }
    return info;
}

char const* KeynoteSlideRequest::playingFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:Plng, from:null()}";
}

char const* KeynoteSlideRequest::currentSlideIdFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:ID, from:obj {form:prop, want:type(prop), seld:type(KnCS), "
           "from:obj {form:indx, want:type(docu), seld:long(1), from:obj{form:test, want:type(docu), from:null(), "
           "seld:cmpd { relo:enum('=   '), obj1:obj {form:prop, want:type(prop), seld:type(Plng), "
           "from:exmn(typeObjectBeingExamined)}, obj2:true(true)}}}}}";
}

char const* KeynoteSlideRequest::skippedFormatString()
{
    return "'----':obj {form:prop, want:prop, seld:KSHd, from:obj {form:ID, want:KnSd, seld:long(@), from:obj "
           "{form:indx, want:docu, seld:long(1), from:null()}}}";
}

char const* KeynoteSlideRequest::titleFormatString()
{
    return "'----':obj {form:prop, want:prop, seld:titl, from:obj {form:ID, want:KnSd, seld:long(@), from:obj "
           "{form:indx, want:docu, seld:long(1), from:null()}}}";
}

char const* KeynoteSlideRequest::bodyFormatString()
{
    return "'----':obj {form:prop, want:prop, seld:btxt, from:obj {form:ID, want:KnSd, seld:long(@), from:obj "
           "{form:indx, want:docu, seld:long(1), from:null()}}}";
}

char const* KeynoteSlideRequest::notesFormatString()
{
    return "'----':obj {form:prop, want:prop, seld:KnSn, from:obj {form:ID, want:KnSd, seld:long(@), from:obj "
           "{form:indx, want:docu, seld:long(1), from:null()}}}";
}

} // namespace ZELCapture
