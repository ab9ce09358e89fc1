#include "platform/appkit/AppKit.h"

#include <cstdio>
#include <cstring>

#include "platform/quickdraw/XFixesCursor.h"

namespace {

// The encoding of TIFFRepresentation: a tag, width and height (32-bit, host
// order), then width x height words 0xAARRGGBB.
constexpr uint32_t kRepresentationTag = 0x5A454C49; // "ZELI"

} // namespace

NSImage::NSImage(uint32_t width, uint32_t height, std::vector<uint32_t> argb)
    : m_width(width), m_height(height), m_argb(std::move(argb))
{
    m_argb.resize(size_t(width) * height);
}

NSSize NSImage::size() const { return NSSize{CGFloat(m_width), CGFloat(m_height)}; }

NSData* NSImage::TIFFRepresentation() const
{
    std::vector<unsigned char> bytes(12 + m_argb.size() * 4);
    uint32_t header[3] = {kRepresentationTag, m_width, m_height};
    std::memcpy(bytes.data(), header, sizeof header);
    if (!m_argb.empty())
        std::memcpy(bytes.data() + 12, m_argb.data(), m_argb.size() * 4);
    return static_cast<NSData*>((new NSData(std::move(bytes)))->autorelease());
}

NSBitmapImageRep* NSBitmapImageRep::imageRepWithData(NSData* data)
{
    if (!data || data->length() < 12)
        return nullptr;
    auto const* bytes = static_cast<unsigned char const*>(data->bytes());
    uint32_t header[3];
    std::memcpy(header, bytes, sizeof header);
    uint64_t pixels = uint64_t(header[1]) * header[2];
    if (header[0] != kRepresentationTag || pixels > (data->length() - 12) / 4 || data->length() - 12 != pixels * 4)
        return nullptr;
    std::vector<unsigned char> rgba(size_t(pixels) * 4);
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t argb;
        std::memcpy(&argb, bytes + 12 + i * 4, 4);
        rgba[i * 4 + 0] = uint8_t(argb >> 16);
        rgba[i * 4 + 1] = uint8_t(argb >> 8);
        rgba[i * 4 + 2] = uint8_t(argb);
        rgba[i * 4 + 3] = uint8_t(argb >> 24);
    }
    auto* rep = new NSBitmapImageRep(header[1], header[2], std::move(rgba));
    return static_cast<NSBitmapImageRep*>(rep->autorelease());
}

NSCursor* NSCursor::currentCursor()
{
    platform::quickdraw::CursorImage current = platform::quickdraw::currentCursorImage();
    auto* image = new NSImage(current.width, current.height, std::move(current.argb));
    auto* cursor = new NSCursor(image, NSPoint{CGFloat(current.hotX), CGFloat(current.hotY)}, current.serial);
    return static_cast<NSCursor*>(cursor->autorelease());
}

NSCursor::~NSCursor() { m_image->release(); }

NSAlert* NSAlert::alertWithMessageText(std::string const& message, std::string const& defaultButton,
                                       std::string const& alternateButton, std::string const& otherButton,
                                       std::string const& informativeText)
{
    auto* alert = new NSAlert();
    alert->m_message = message;
    alert->m_informative = informativeText;
    alert->m_buttons.push_back(defaultButton.empty() ? "OK" : defaultButton);
    for (std::string const* button : {&alternateButton, &otherButton})
        if (!button->empty())
            alert->m_buttons.push_back(*button);
    return static_cast<NSAlert*>(alert->autorelease());
}

NSInteger NSAlert::runModal()
{
    std::string line = "Alert: " + m_message + " -- " + m_informative + " [";
    for (size_t i = 0; i < m_buttons.size(); ++i)
        line += (i ? "|" : "") + m_buttons[i];
    line += "]\n";
    // One write, so the line is not interleaved with other threads' output.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return NSAlertDefaultReturn;
}
