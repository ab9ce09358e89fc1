// AppKit, as far as the framework calls it: the current cursor with its image
// and hot spot, the image's bitmap representation, a modal alert and a
// window that can be made and released. Backed by the X server's cursor.
//
// Objects follow Foundation's retain/release rules (platform/foundation/NSObject.h):
// class methods (currentCursor, imageRepWithData) and getters return
// autoreleased objects; alloc/new give an object the caller releases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"

typedef float CGFloat;
typedef long NSInteger;

struct NSSize {
    CGFloat width;
    CGFloat height;
};

struct NSPoint {
    CGFloat x;
    CGFloat y;
};

class NSImage : public NSObject {
public:
    // Pixels as 0xAARRGGBB words, straight alpha, rows top first.
    NSImage(uint32_t width, uint32_t height, std::vector<uint32_t> argb);
    NSSize size() const; // points; one point is one pixel here
    // An encoded copy of the image that NSBitmapImageRep::imageRepWithData reads back
    // (autoreleased). Our own encoding, not TIFF: nothing outside the layer reads it.
    NSData* TIFFRepresentation() const;

private:
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint32_t> m_argb;
};

// A bitmap of 8-bit red, green, blue and alpha bytes per pixel (alpha last,
// not premultiplied), rows top first with no padding.
class NSBitmapImageRep : public NSObject {
public:
    // Null (and nothing autoreleased) for data that is not an image's representation.
    static NSBitmapImageRep* imageRepWithData(NSData* data);
    unsigned char* bitmapData() { return m_bytes.data(); }
    NSInteger pixelsWide() const { return NSInteger(m_width); }
    NSInteger pixelsHigh() const { return NSInteger(m_height); }
    NSInteger bytesPerRow() const { return NSInteger(m_width) * 4; }
    NSInteger bitsPerPixel() const { return 32; }
    NSSize size() const { return NSSize{CGFloat(m_width), CGFloat(m_height)}; }
    size_t byteCount() const { return m_bytes.size(); }

private:
    NSBitmapImageRep(uint32_t width, uint32_t height, std::vector<unsigned char> bytes)
        : m_width(width), m_height(height), m_bytes(std::move(bytes))
    {
    }
    uint32_t m_width;
    uint32_t m_height;
    std::vector<unsigned char> m_bytes;
};

class NSCursor : public NSObject {
public:
    // The cursor the display shows now (autoreleased). Throws SetupException
    // when there is no display or it lacks the cursor extension.
    static NSCursor* currentCursor();
    NSImage* image() const { return m_image; }
    NSPoint hotSpot() const { return m_hotSpot; }
    // Changes whenever the display's cursor image changes.
    uint64_t serial() const { return m_serial; }

protected:
    ~NSCursor() override;

private:
    NSCursor(NSImage* image, NSPoint hotSpot, uint64_t serial) : m_image(image), m_hotSpot(hotSpot), m_serial(serial) {}
    NSImage* m_image; // owned
    NSPoint m_hotSpot;
    uint64_t m_serial;
};

// A window the framework makes and releases at once; there is nothing to
// prepare here, so it shows nothing and holds nothing.
class NSWindow : public NSObject {
public:
    static NSWindow* alloc() { return new NSWindow(); }
    NSWindow* init() { return this; }

private:
    NSWindow() = default;
};

// A modal alert. There is no window server to show one on here: running it
// writes one line to standard error, "Alert: <message> -- <informative
// text> [<buttons>]", and answers the default button at once. Call it on
// the thread that owns the user interface (the host's).
class NSAlert : public NSObject {
public:
    enum : NSInteger { NSAlertDefaultReturn = 1, NSAlertAlternateReturn = 0, NSAlertOtherReturn = -1 };

    // Autoreleased. Empty button titles leave the button out (an empty
    // default button is "OK"). The informative text is shown as given,
    // never read as a format.
    static NSAlert* alertWithMessageText(std::string const& message, std::string const& defaultButton,
                                         std::string const& alternateButton, std::string const& otherButton,
                                         std::string const& informativeText);
    std::string const& messageText() const { return m_message; }
    std::string const& informativeText() const { return m_informative; }
    NSInteger runModal();

private:
    NSAlert() = default;
    std::string m_message;
    std::string m_informative;
    std::vector<std::string> m_buttons;
};
