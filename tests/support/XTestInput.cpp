#include "support/XTestInput.h"

#include "support/TestClient.h"

#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <stdexcept>

namespace zeltest {

namespace {
std::mutex s_clientMutex;
Display* s_client = nullptr;
std::string s_clientDisplay;
} // namespace

Display* testClientDisplay()
{
    std::lock_guard<std::mutex> lock(s_clientMutex);
    const char* name = std::getenv("DISPLAY");
    std::string current = name ? name : "";
    if (s_client) {
        if (current != s_clientDisplay)
            throw std::logic_error("the test client is connected to " + s_clientDisplay + ", not " + current);
        return s_client;
    }
    XInitThreads();
    s_client = XOpenDisplay(nullptr);
    if (!s_client)
        throw std::runtime_error("the test client cannot open the display \"" + current + "\"");
    s_clientDisplay = current;
    return s_client;
}

bool testClientIsOpen()
{
    std::lock_guard<std::mutex> lock(s_clientMutex);
    return s_client != nullptr;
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
