// PowerPoint's current slide: its number in the running show and, for a new
// slide, the texts of its shapes (title placeholders, other text, WordArt,
// tables) and of its notes page.
#pragma once

#include "inputs/slides/SlideRequest.h"
#include "platform/carbon/ProcessManager.h"

namespace ZELCapture {

class PowerpointSlideRequest : public SlideRequest {
public:
    PowerpointSlideRequest(PresentationWatcher* watcher, int slideDataCaptureMask)
        : SlideRequest(watcher, slideDataCaptureMask)
    {
    }
    // Only a slide other than the last one seen comes back; it always has a
    // title (the empty string when no title placeholder holds text).
    std::unique_ptr<SlideInfo> execute() override;

    // Shape types and placeholder types, as PowerPoint's enumerators.
    static constexpr uint32_t kWordArtShape = 0x008C000F;
    static constexpr uint32_t kTableShape = 0x008C0012;
    static constexpr uint32_t kTitlePlaceholders[3] = {0x00DB0001, 0x00DB0003, 0x00DB0005};

    // The questions, as PowerPoint's scripting dictionary names them; `range`
    // asks for characters 1 to 255 only (version 11).
    static char const* currentSlideNumberFormatString();
    static char const* slideIDFormatString();
    static char const* versionFormatString();
    static char const* shapeCountFormatString();
    static char const* shapeTypeFormatString();
    static char const* shapeHasTextFormatString();
    static char const* shapePlaceholderFormatString();
    static char const* shapeTextFormatString(bool range);
    static char const* wordArtTextFormatString();
    static char const* tableRowCountFormatString();
    static char const* tableColumnCountFormatString();
    static char const* tableCellHasTextFormatString();
    static char const* tableCellValueFormatString(bool range);
    static char const* noteCountFormatString();
    static char const* noteTypeFormatString();
    static char const* noteHasTextFormatString();
    static char const* noteTextFormatString(bool range);
    static char const* noteTableRowCountFormatString();
    static char const* noteTableColumnCountFormatString();
    static char const* noteTableCellHasTextFormatString();
    static char const* noteTableCellValueFormatString(bool range);
    static char const* hyperlinkAddressFormatString();
    static char const* hyperlinkAddressForTextRangeFormatString();

private:
    // What one scrape of a slide needs.
    struct Scrape {
        ProcessSerialNumber psn;
        int slide;
        bool range;
        SlideInfo* info;
    };
    void scrapeShapes(Scrape const& s);
    void scrapeShape(Scrape const& s, int shape);
    void scrapeOtherShape(Scrape const& s, int shape);
    void scrapeWordArtShape(Scrape const& s, int shape);
    void scrapeTableShape(Scrape const& s, int shape);
    void scrapeNotes(Scrape const& s);
    void scrapeNote(Scrape const& s, int shape);
    void scrapeNoteText(Scrape const& s, int shape);
    void scrapeNoteTable(Scrape const& s, int shape);
    // One question's answer as a string, given to `use` when there is one.
    template <class... Args>
    bool askText(Scrape const& s, char const* format, void (SlideInfo::*use)(CFStringRef), Args... args);
};

} // namespace ZELCapture
