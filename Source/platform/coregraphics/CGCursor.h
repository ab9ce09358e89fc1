// The cursor state CoreGraphics answers: whether the cursor is shown and
// whether the window server draws it into the frame buffer (so that a screen
// grab already shows it). A source installed by the X11 cursor layer
// (useSystemCursorState), or by a test, answers; without one the cursor is
// visible and not drawn (an X server never puts the cursor into the images it
// hands out).
#pragma once

#include <atomic>

typedef int boolean_t;

boolean_t CGCursorIsVisible();
boolean_t CGCursorIsDrawnInFramebuffer();

namespace platform::coregraphics {

// Implementations are called from any thread and must be thread-safe.
class CursorStateSource {
public:
    virtual ~CursorStateSource() = default;
    virtual bool cursorIsVisible() = 0;
    virtual bool cursorIsDrawnInFramebuffer() = 0;
};

// Installs `source` for the whole process (null restores the default). It must
// outlive its installation.
void setCursorStateSource(CursorStateSource* source);
CursorStateSource* cursorStateSource();

// Puts the X server's cursor behind CGCursorIsVisible (visible while the
// current cursor shows a pixel; never drawn into grabbed frames) unless a
// source is already installed. The live cursor captures call it; a display
// that cannot be reached leaves the default answers.
void useSystemCursorState();

// A source that answers what it was told; for tests.
class ScriptedCursorState : public CursorStateSource {
public:
    explicit ScriptedCursorState(bool visible = true, bool drawnInFramebuffer = false)
        : m_visible(visible), m_drawn(drawnInFramebuffer)
    {
    }
    void setVisible(bool visible) { m_visible = visible; }
    void setDrawnInFramebuffer(bool drawn) { m_drawn = drawn; }
    bool cursorIsVisible() override { return m_visible; }
    bool cursorIsDrawnInFramebuffer() override { return m_drawn; }

private:
    std::atomic<bool> m_visible;
    std::atomic<bool> m_drawn;
};

// Installs a source for the enclosing scope and restores the previous one after.
class ScopedCursorStateSource {
public:
    explicit ScopedCursorStateSource(CursorStateSource* source) : m_previous(cursorStateSource())
    {
        setCursorStateSource(source);
    }
    ~ScopedCursorStateSource() { setCursorStateSource(m_previous); }
    ScopedCursorStateSource(ScopedCursorStateSource const&) = delete;
    ScopedCursorStateSource& operator=(ScopedCursorStateSource const&) = delete;

private:
    CursorStateSource* m_previous;
};

} // namespace platform::coregraphics
