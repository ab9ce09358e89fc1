#include "inputs/slides/PowerpointSlideRequest.h"

#include <algorithm>

#include "inputs/slides/PresentationWatcher.h"

namespace ZELCapture {

namespace {

constexpr uint32_t kGetData = FOUR_CHAR_CODE("getd");
constexpr uint32_t kCountElements = FOUR_CHAR_CODE("cnte");

} // namespace

std::unique_ptr<SlideInfo> PowerpointSlideRequest::execute()
{
    PresentationWatcher* powerpoint = watcher();
    ProcessSerialNumber psn{0, kNoProcess};
    int number = 0;
    if (powerpoint->findProcess(&psn) != 1 ||
        !powerpoint->getValueFromAppleScript(&psn, &number, kGetData, currentSlideNumberFormatString())) {
        powerpoint->clearFirstSlideIsSet();
        return nullptr;
    }
    const double time = CFAbsoluteTimeGetCurrent();
    if (!powerpoint->isDifferentSlideNumber(number))
        return nullptr;
    int id = 0;
    if (!powerpoint->getValueFromAppleScript(&psn, &id, kGetData, slideIDFormatString(), number))
        return nullptr;
    CFStringRef version = nullptr;
    if (!powerpoint->getValueFromAppleScript(&psn, &version, kGetData, versionFormatString()))
        return nullptr;
    const bool range = version && CFStringHasPrefix(version, CFSTR("11."));
    if (version)
        CFRelease(version);
    auto info = std::make_unique<SlideInfo>(time);
    info->setPresentationSoftware(powerpoint->name());
    info->setNumber(number);
    Scrape scrape{psn, number, range, info.get()};
    scrapeShapes(scrape);
    if (slideDataCaptureMask() & kSlideNotes)
        scrapeNotes(scrape);
    if (!info->title())
        info->setTitle(CFSTR(""));
    return info;
}

template <class... Args>
bool PowerpointSlideRequest::askText(Scrape const& s, char const* format, void (SlideInfo::*use)(CFStringRef),
                                     Args... args)
{
    CFStringRef text = nullptr;
    if (!watcher()->getValueFromAppleScript(&s.psn, &text, kGetData, format, args...))
        return false;
    if (text) {
        (s.info->*use)(text);
        CFRelease(text);
    }
    return true;
}

void PowerpointSlideRequest::scrapeShapes(Scrape const& s)
{
    int count = 0;
    if (!watcher()->getValueFromAppleScript(&s.psn, &count, kCountElements, shapeCountFormatString(), s.slide))
        return;
    for (int shape = 1; shape <= count; ++shape)
        scrapeShape(s, shape);
}

void PowerpointSlideRequest::scrapeShape(Scrape const& s, int shape)
{
    uint32_t type = 0;
    if (!watcher()->getValueFromAppleScript(&s.psn, &type, kGetData, shapeTypeFormatString(), shape, s.slide))
        return;
    if (type == kWordArtShape)
        scrapeWordArtShape(s, shape);
    else if (type == kTableShape)
        scrapeTableShape(s, shape);
    else
        scrapeOtherShape(s, shape);
}

void PowerpointSlideRequest::scrapeOtherShape(Scrape const& s, int shape)
{
    const int mask = slideDataCaptureMask();
    if (!(mask & (kSlideTitle | kSlideBody)))
        return;
    bool hasText = false;
    if (!watcher()->getValueFromAppleScript(&s.psn, &hasText, kGetData, shapeHasTextFormatString(), shape, s.slide) ||
        !hasText)
        return;
    uint32_t placeholder = 0;
    const bool title =
        watcher()->getValueFromAppleScript(&s.psn, &placeholder, kGetData, shapePlaceholderFormatString(), shape,
                                           s.slide) &&
        std::find(std::begin(kTitlePlaceholders), std::end(kTitlePlaceholders), placeholder) !=
            std::end(kTitlePlaceholders);
    if (title ? !(mask & kSlideTitle) : !(mask & kSlideBody))
        return;
    // The last title shape wins; other text adds a line to the body.
    askText(s, shapeTextFormatString(s.range), title ? &SlideInfo::setTitle : &SlideInfo::appendToBody, shape,
            s.slide);
}

void PowerpointSlideRequest::scrapeWordArtShape(Scrape const& s, int shape)
{
    if (!(slideDataCaptureMask() & kSlideBody))
        return;
    bool hasText = false;
    if (watcher()->getValueFromAppleScript(&s.psn, &hasText, kGetData, shapeHasTextFormatString(), shape, s.slide) &&
        hasText)
        askText(s, wordArtTextFormatString(), &SlideInfo::appendToBody, shape, s.slide);
}

void PowerpointSlideRequest::scrapeTableShape(Scrape const& s, int shape)
{
    if (!(slideDataCaptureMask() & kSlideBody))
        return;
    int rows = 0, columns = 0;
    if (!watcher()->getValueFromAppleScript(&s.psn, &rows, kGetData, tableRowCountFormatString(), shape, s.slide) ||
        !watcher()->getValueFromAppleScript(&s.psn, &columns, kGetData, tableColumnCountFormatString(), shape,
                                            s.slide))
        return;
    for (int row = 1; row <= rows; ++row) {
        for (int cell = 1; cell <= columns; ++cell) {
            bool hasText = false;
            if (!watcher()->getValueFromAppleScript(&s.psn, &hasText, kGetData, tableCellHasTextFormatString(), cell,
                                                    row, shape, s.slide))
                return;
            if (hasText &&
                !askText(s, tableCellValueFormatString(s.range), &SlideInfo::appendToBody, cell, row, shape, s.slide))
                return;
        }
    }
}

void PowerpointSlideRequest::scrapeNotes(Scrape const& s)
{
    int count = 0;
    if (!watcher()->getValueFromAppleScript(&s.psn, &count, kCountElements, noteCountFormatString(), s.slide))
        return;
    for (int shape = 1; shape <= count; ++shape)
        scrapeNote(s, shape);
}

void PowerpointSlideRequest::scrapeNote(Scrape const& s, int shape)
{
    uint32_t type = 0;
    if (!watcher()->getValueFromAppleScript(&s.psn, &type, kGetData, noteTypeFormatString(), shape, s.slide))
        return;
    if (type == kTableShape)
        scrapeNoteTable(s, shape);
    else
        scrapeNoteText(s, shape);
}

void PowerpointSlideRequest::scrapeNoteText(Scrape const& s, int shape)
{
    bool hasText = false;
    if (watcher()->getValueFromAppleScript(&s.psn, &hasText, kGetData, noteHasTextFormatString(), shape, s.slide) &&
        hasText)
        askText(s, noteTextFormatString(s.range), &SlideInfo::appendToNotes, shape, s.slide);
}

void PowerpointSlideRequest::scrapeNoteTable(Scrape const& s, int shape)
{
    int rows = 0;
    if (!watcher()->getValueFromAppleScript(&s.psn, &rows, kGetData, noteTableRowCountFormatString(), shape, s.slide))
        return;
    for (int row = 1; row <= rows; ++row) {
        int columns = 0;
        if (!watcher()->getValueFromAppleScript(&s.psn, &columns, kGetData, noteTableColumnCountFormatString(), shape,
                                                s.slide))
            continue;
        for (int cell = 1; cell <= columns; ++cell) {
            bool hasText = false;
            if (!watcher()->getValueFromAppleScript(&s.psn, &hasText, kGetData, noteTableCellHasTextFormatString(),
                                                    cell, row, shape, s.slide) ||
                !hasText)
                continue;
            if (!askText(s, noteTableCellValueFormatString(s.range), &SlideInfo::appendToNotes, cell, row, shape,
                         s.slide))
                return;
        }
    }
}

// The descriptions, exactly as sent.

char const* PowerpointSlideRequest::currentSlideNumberFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(ScSp), from:obj {form:prop, want:type(prop), "
           "seld:type(PSSv), from:obj {form:prop, want:type(prop), seld:type(pSSw), from:obj {form:prop, "
           "want:type(prop), seld:type(AAPr), from:null() }}}}";
}

char const* PowerpointSlideRequest::slideIDFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(SlID), from:obj {form:indx, want:type(pSLD), "
           "seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), from:null()}}}";
}

char const* PowerpointSlideRequest::versionFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(vers), from:null()}";
}

char const* PowerpointSlideRequest::shapeCountFormatString()
{
    return "kocl:type(pShp),'----':obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, "
           "want:type(prop), seld:type(AAPr), from:null()}}";
}

char const* PowerpointSlideRequest::shapeTypeFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(sShT), from:obj {form:indx, want:type(pShp), "
           "seld:long(@), from:obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, "
           "want:type(prop), seld:type(AAPr), from:null()}}}}";
}

char const* PowerpointSlideRequest::shapeHasTextFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(TFht), from:obj {form:prop, want:type(prop), "
           "seld:type(TxTF), from:obj {form:indx, want:type(pShp), seld:long(@), from:obj {form:indx, "
           "want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), "
           "from:null()}}}}}";
}

char const* PowerpointSlideRequest::shapePlaceholderFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(PHtY), from:obj {form:indx, want:type(cD05), "
           "seld:long(@), from:obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, "
           "want:type(prop), seld:type(AAPr), from:null()}}}}";
}

char const* PowerpointSlideRequest::shapeTextFormatString(bool range)
{
    if (range) // characters 1 to 255
        return "'----':obj {form:prop, want:type(prop), seld:type(pTdT), from:obj {form:rang, want:type('cha '), "
               "seld:rang { star:obj {form:indx, want:type('cha '), seld:long(1), "
               "from:ccnt(typeCurrentContainer)},stop:obj {form:indx, want:type('cha '), seld:long(255), "
               "from:ccnt(typeCurrentContainer)} }, from:obj {form:prop, want:type(prop), seld:type(TObj), "
               "from:obj {form:prop, want:type(prop), seld:type(TxTF), from:obj {form:indx, want:type(pShp), "
               "seld:long(@), from:obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, "
               "want:type(prop), seld:type(AAPr), from:null() }}}}}}}";
    return "'----':obj {form:prop, want:type(prop), seld:type(pTdT), from:obj {form:prop, want:type(prop), "
           "seld:type(TObj), from:obj {form:prop, want:type(prop), seld:type(TxTF), from:obj {form:indx, "
           "want:type(pShp), seld:long(@), from:obj {form:indx, want:type(pSLD), seld:long(@), "
           "from:obj {form:prop, want:type(prop), seld:type(AAPr), from:null() }}}}}}";
}

char const* PowerpointSlideRequest::wordArtTextFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(TEtx), from:obj {form:prop, want:type(prop), "
           "seld:type(DTeF), from:obj { form:indx, want:type(pShp), seld:long(@), from:obj { form:indx, "
           "want:type(pSLD), seld:long(@), from:obj { form:prop, want:type(prop), seld:type(AAPr), "
           "from:null() }}}}}";
}

char const* PowerpointSlideRequest::tableRowCountFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(NRws), from:obj {form:indx, want:type(pShp), "
           "seld:long(@), from:obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, "
           "want:type(prop), seld:type(AAPr), from:null()}}}}";
}

char const* PowerpointSlideRequest::tableColumnCountFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(NCms), from:obj {form:indx, want:type(pShp), "
           "seld:long(@), from:obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, "
           "want:type(prop), seld:type(AAPr), from:null()}}}}";
}

char const* PowerpointSlideRequest::tableCellHasTextFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(TFht), from:obj {form:prop, want:type(prop), "
           "seld:type(TxTF), from:obj {form:prop, want:type(prop), seld:type(pShp), from:obj {form:indx, "
           "want:type(ccel), seld:long(@), from:obj {form:indx, want:type(crow), seld:long(@), "
           "from:obj {form:prop, want:type(prop), seld:type(PTbO), from:obj {form:indx, want:type(pShp), "
           "seld:long(@), from:obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, "
           "want:type(prop), seld:type(AAPr), from:null()}}}}}}}}}";
}

char const* PowerpointSlideRequest::tableCellValueFormatString(bool range)
{
    if (range) // characters 1 to 255
        return "'----':obj {form:prop, want:type(prop), seld:type(pTdT), from:obj {form:rang, want:type('cha '), "
               "seld:rang { star:obj {form:indx, want:type('cha '), seld:long(1), "
               "from:ccnt(typeCurrentContainer)}, stop:obj {form:indx, want:type('cha '), seld:long(255), "
               "from:ccnt(typeCurrentContainer)} }, from:obj {form:prop, want:type(prop), seld:type(TObj), "
               "from:obj {form:prop, want:type(prop), seld:type(TxTF), from:obj {form:prop, want:type(prop), "
               "seld:type(pShp), from:obj {form:indx, want:type(ccel), seld:long(@), from:obj {form:indx, "
               "want:type(crow), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(PTbO), "
               "from:obj {form:indx, want:type(pShp), seld:long(@), from:obj {form:indx, want:type(pSLD), "
               "seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), from:null()}}}}}}}}}}}";
    return "'----':obj {form:prop, want:type(prop), seld:type(pTdT), from:obj {form:prop, want:type(prop), "
           "seld:type(TObj), from:obj {form:prop, want:type(prop), seld:type(TxTF), from:obj {form:prop, "
           "want:type(prop), seld:type(pShp), from:obj {form:indx, want:type(ccel), seld:long(@), "
           "from:obj {form:indx, want:type(crow), seld:long(@), from:obj {form:prop, want:type(prop), "
           "seld:type(PTbO), from:obj {form:indx, want:type(pShp), seld:long(@), from:obj {form:indx, "
           "want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), "
           "from:null()}}}}}}}}}}";
}

char const* PowerpointSlideRequest::noteCountFormatString()
{
    return "kocl:type(pShp),'----':obj {form:prop, want:type(prop), seld:type(sNsP), from:obj {form:indx, "
           "want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), "
           "from:null()}}}";
}

char const* PowerpointSlideRequest::noteTypeFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(sShT), from:obj {form:indx, want:type(pShp), "
           "seld:long(@), from:obj {form:prop, want:type(prop), seld:type(sNsP), from:obj {form:indx, "
           "want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), "
           "from:null()}}}}}";
}

char const* PowerpointSlideRequest::noteHasTextFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(TFht), from:obj {form:prop, want:type(prop), "
           "seld:type(TxTF), from:obj {form:indx, want:type(pShp), seld:long(@), from:obj {form:prop, "
           "want:type(prop), seld:type(sNsP), from:obj {form:indx, want:type(pSLD), seld:long(@), "
           "from:obj {form:prop, want:type(prop), seld:type(AAPr), from:null()}}}}}}";
}

char const* PowerpointSlideRequest::noteTextFormatString(bool range)
{
    if (range) // characters 1 to 255
        return "'----':obj {form:prop, want:type(prop), seld:type(pTdT), from:obj {form:rang, want:type('cha '), "
               "seld:rang { star:obj {form:indx, want:type('cha '), seld:long(1), "
               "from:ccnt(typeCurrentContainer)}, stop:obj {form:indx, want:type('cha '), seld:long(255), "
               "from:ccnt(typeCurrentContainer)} }, from:obj {form:prop, want:type(prop), seld:type(TObj), "
               "from:obj {form:prop, want:type(prop), seld:type(TxTF), from:obj {form:indx, want:type(pShp), "
               "seld:long(@), from:obj {form:prop, want:type(prop), seld:type(sNsP), from:obj {form:indx, "
               "want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), "
               "from:null()}}}}}}}}";
    return "'----':obj {form:prop, want:type(prop), seld:type(pTdT), from:obj {form:prop, want:type(prop), "
           "seld:type(TObj), from:obj {form:prop, want:type(prop), seld:type(TxTF), from:obj {form:indx, "
           "want:type(pShp), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(sNsP), "
           "from:obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), "
           "seld:type(AAPr), from:null()}}}}}}}";
}

char const* PowerpointSlideRequest::noteTableRowCountFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(NRws), from:obj {form:indx, want:type(pShp), "
           "seld:long(@), from:obj {form:prop, want:type(prop), seld:type(sNsP), from:obj {form:indx, "
           "want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), "
           "from:null()}}}}}";
}

char const* PowerpointSlideRequest::noteTableColumnCountFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(NCms), from:obj {form:indx, want:type(pShp), "
           "seld:long(@), from:obj {form:prop, want:type(prop), seld:type(sNsP), from:obj {form:indx, "
           "want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), "
           "from:null()}}}}}";
}

char const* PowerpointSlideRequest::noteTableCellHasTextFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(TFht), from:obj {form:prop, want:type(prop), "
           "seld:type(TxTF), from:obj {form:prop, want:type(prop), seld:type(pShp), from:obj {form:indx, "
           "want:type(ccel), seld:long(@), from:obj {form:indx, want:type(crow), seld:long(@), "
           "from:obj {form:prop, want:type(prop), seld:type(PTbO), from:obj {form:indx, want:type(pShp), "
           "seld:long(@), from:obj {form:prop, want:type(prop), seld:type(sNsP), from:obj {form:indx, "
           "want:type(pSLD), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), "
           "from:null()}}}}}}}}}}";
}

char const* PowerpointSlideRequest::noteTableCellValueFormatString(bool range)
{
    if (range) // characters 1 to 255
        return "'----':obj {form:prop, want:type(prop), seld:type(pTdT), from:obj {form:rang, want:type('cha '), "
               "seld:rang { star:obj {form:indx, want:type('cha '), seld:long(1), "
               "from:ccnt(typeCurrentContainer)}, stop:obj {form:indx, want:type('cha '), seld:long(255), "
               "from:ccnt(typeCurrentContainer)} }, from:obj {form:prop, want:type(prop), seld:type(TObj), "
               "from:obj {form:prop, want:type(prop), seld:type(TxTF), from:obj {form:prop, want:type(prop), "
               "seld:type(pShp), from:obj {form:indx, want:type(ccel), seld:long(@), from:obj {form:indx, "
               "want:type(crow), seld:long(@), from:obj {form:prop, want:type(prop), seld:type(PTbO), "
               "from:obj {form:indx, want:type(pShp), seld:long(@), from:obj {form:prop, want:type(prop), "
               "seld:type(sNsP), from:obj {form:indx, want:type(pSLD), seld:long(@), from:obj {form:prop, "
               "want:type(prop), seld:type(AAPr), from:null()}}}}}}}}}}}}";
    return "'----':obj {form:prop, want:type(prop), seld:type(pTdT), from:obj {form:prop, want:type(prop), "
           "seld:type(TObj), from:obj {form:prop, want:type(prop), seld:type(TxTF), from:obj {form:prop, "
           "want:type(prop), seld:type(pShp), from:obj {form:indx, want:type(ccel), seld:long(@), "
           "from:obj {form:indx, want:type(crow), seld:long(@), from:obj {form:prop, want:type(prop), "
           "seld:type(PTbO), from:obj {form:indx, want:type(pShp), seld:long(@), from:obj {form:prop, "
           "want:type(prop), seld:type(sNsP), from:obj {form:indx, want:type(pSLD), seld:long(@), "
           "from:obj {form:prop, want:type(prop), seld:type(AAPr), from:null()}}}}}}}}}}}";
}

char const* PowerpointSlideRequest::hyperlinkAddressFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(hADd), from:obj {form:prop, want:type(prop), "
           "seld:type(sHyL), from:obj {form:indx, want:type(PAst), seld:long(1), from:obj {form:indx, "
           "want:type(cD07), seld:long(@), from:obj {form:indx, want:type(pSLD), seld:long(@), "
           "from:obj {form:prop, want:type(prop), seld:type(AAPr), from:null()}}}}}}";
}

char const* PowerpointSlideRequest::hyperlinkAddressForTextRangeFormatString()
{
    return "'----':obj {form:prop, want:type(prop), seld:type(hADd), from:obj {form:prop, want:type(prop), "
           "seld:type(sHyL), from:obj {form:indx, want:type(PAst), seld:long(1), from:obj {form:prop, "
           "want:type(prop), seld:type(TObj), from:obj {form:prop, want:type(prop), seld:type(TxTF), "
           "from:obj {form:indx, want:type(cD07), seld:long(@), from:obj {form:indx, want:type(pSLD), "
           "seld:long(@), from:obj {form:prop, want:type(prop), seld:type(AAPr), from:null()}}}}}}}}";
}

} // namespace ZELCapture
