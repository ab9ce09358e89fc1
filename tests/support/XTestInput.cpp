#include "support/XTestInput.h"

#include "support/TestClient.h"

#include <X11/extensions/XTest.h>

#include <mutex>
#include <stdexcept>

namespace zeltest {

Display* testClientDisplay()
{
    static std::once_flag once;
    static Display* dpy = nullptr;
    std::call_once(once, [] {
        XInitThreads();
        dpy = XOpenDisplay(nullptr);
    });
    if (!dpy)
        throw std::runtime_error("the test client cannot open $DISPLAY");
    return dpy;
}

namespace {

Display* inputDisplay()
{
    Display* dpy = testClientDisplay();
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor))
        throw std::runtime_error("the display has no XTEST extension");
    return dpy;
}

void key(unsigned long keysym, bool down)
{
    Display* dpy = inputDisplay();
    KeyCode code = XKeysymToKeycode(dpy, keysym);
    if (code == 0)
        throw std::runtime_error("no key code for the key symbol");
    XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
    XSync(dpy, False);
}

} // namespace

void movePointer(int x, int y)
{
    Display* dpy = inputDisplay();
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
    XSync(dpy, False);
}

void pressButton(int button)
{
    Display* dpy = inputDisplay();
    XTestFakeButtonEvent(dpy, unsigned(button), True, CurrentTime);
    XSync(dpy, False);
}

void releaseButton(int button)
{
    Display* dpy = inputDisplay();
    XTestFakeButtonEvent(dpy, unsigned(button), False, CurrentTime);
    XSync(dpy, False);
}

void clickButton(int button)
{
    pressButton(button);
    releaseButton(button);
}

void pressKey(unsigned long keysym)
{
    key(keysym, true);
}

void releaseKey(unsigned long keysym)
{
    key(keysym, false);
}

void pointerPosition(int* x, int* y)
{
    Display* dpy = testClientDisplay();
    Window root, child;
    int winX, winY;
    unsigned int mask;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, x, y, &winX, &winY, &mask);
}

} // namespace zeltest
