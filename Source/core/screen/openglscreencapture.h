// The screen grabber: plain functions with one interface and two methods
// behind it, an OpenGL front-buffer read (chosen on system versions 10.5 and
// 10.6) and a CoreGraphics display image (every other version). Each front
// function binds its method on its first call and keeps it for the process.
// The grabber's state is process-wide and unguarded: set it up on one thread
// before recording and grab from one capture thread at a time.
#pragma once

#include <cstdint>

#include "core/foundation/OSVersion.h"
#include "platform/coregraphics/CGDisplay.h"

constexpr uint32_t k32BGRAPixelFormat = 0x42475241; // 'BGRA'
constexpr uint32_t k32RGBAPixelFormat = 0x52474241; // 'RGBA'

// Sets the grabber up for `display` (the chosen method's set-up).
void screenCaptureSetup(CGDirectDisplayID display);
// Grabs `rect` (global coordinates) into `buffer`, the frame memory of the whole
// capture `area` (4 bytes per pixel, rows of area width), from the display whose
// bounds are `displayBounds`. Pixels of the frame outside `rect` stay as they were.
void screenCaptureRect(CGRect rect, CGRect area, CGRect displayBounds, uint32_t pixelFormat, unsigned char* buffer);
// The pixel format the chosen method delivers: 'BGRA' for OpenGL, 'RGBA' for CoreGraphics.
uint32_t screenCapturePixelFormat();
// Non-zero when the chosen method fills the buffer bottom row first.
int screenCaptureIsFlipped();

void openglScreenCaptureSetup(CGDirectDisplayID display);
// `pixelFormat` must be 'BGRA'. Reads on the calling thread (the context is made current there).
void openglScreenCaptureRect(CGRect rect, CGRect area, CGRect displayBounds, uint32_t pixelFormat,
                             unsigned char* buffer);
uint32_t openglScreenCapturePixelFormat();
int openglScreenCaptureIsFlipped();

void cgScreenCaptureSetup(CGDirectDisplayID display);
// 'BGRA' fills blue, green, red, alpha; any other format red, green, blue, alpha.
void cgScreenCaptureRect(CGRect rect, CGRect area, CGRect displayBounds, uint32_t pixelFormat, unsigned char* buffer);
uint32_t cgScreenCapturePixelFormat();
int cgScreenCaptureIsFlipped();

namespace ZELCapture {
// Forgets the bound methods so that the next front call chooses again (after a
// test changed the system version). Not for use while anything grabs.
void resetScreenCaptureMethodForTesting();
} // namespace ZELCapture
