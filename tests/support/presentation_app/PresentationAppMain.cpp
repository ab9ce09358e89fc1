// A scriptable presentation application for the slide tests. It registers an
// Apple Event port under the signature of the application its file is named
// after ("Keynote": 'keyn', "Microsoft PowerPoint": 'PPT3'), shows a window on
// the display, and answers 'getd' and 'cnte' questions from a model of objects
// that the test sets on standard input:
//
//   begin                      a new model follows, one assignment a line:
//   PATH = VALUE               PATH: steps joined by '/', each a property code
//   end                        ("AAPr") or an element class and index ("pSLD[2]");
//                              VALUE: b:0|1, i:N, e:HEX (an enumerator),
//                              s:TEXT (sent as utxt; \n \t \\ escapes),
//                              u8:TEXT (sent as utf8), hex:BYTES (raw utxt), missing
//   hang / serve               stop / resume answering events
//   raise / hide / show        bring the window to the front / unmap / map it
//   count                      prints "count N": the events answered so far
//   quit                       exits
//
// It prints "ready" once its window is up and its port open, and "ok" after
// every command but count and quit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/carbon/AppleEvents.h"
#include "platform/corefoundation/CoreFoundation.h"

namespace {

uint32_t code(std::string text)
{
    text.resize(4, ' ');
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

struct Node;

struct Value {
    enum Kind { kMissing, kBool, kInt, kEnum, kText, kUtf8Text, kRawUtxt, kObject } kind = kMissing;
    int32_t number = 0;
    std::string text;
    std::shared_ptr<Node> node;
};

struct Node {
    std::map<uint32_t, Value> props;
    std::map<uint32_t, std::vector<std::shared_ptr<Node>>> elements;
};

std::string unescape(std::string const& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool parseValue(std::string const& text, Value* v)
{
    auto after = [&](char const* prefix) { return text.substr(std::strlen(prefix)); };
    if (text == "missing") {
        v->kind = Value::kMissing;
    } else if (text.rfind("b:", 0) == 0) {
        v->kind = Value::kBool, v->number = after("b:") == "1";
    } else if (text.rfind("i:", 0) == 0) {
        v->kind = Value::kInt, v->number = std::stoi(after("i:"));
    } else if (text.rfind("e:", 0) == 0) {
        v->kind = Value::kEnum, v->number = int32_t(std::stoul(after("e:"), nullptr, 16));
    } else if (text.rfind("s:", 0) == 0) {
        v->kind = Value::kText, v->text = unescape(after("s:"));
    } else if (text.rfind("u8:", 0) == 0) {
        v->kind = Value::kUtf8Text, v->text = unescape(after("u8:"));
    } else if (text.rfind("hex:", 0) == 0) {
        v->kind = Value::kRawUtxt;
        std::string hex = after("hex:");
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            v->text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    } else {
        return false;
    }
    return true;
}

bool assign(Node& root, std::string const& line)
{
    size_t eq = line.find(" = ");
    if (eq == std::string::npos)
        return false;
    std::string path = line.substr(0, eq);
    Value value;
    if (!parseValue(line.substr(eq + 3), &value))
        return false;
    Node* node = &root;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        bool last = slash == std::string::npos;
        size_t bracket = step.find('[');
        if (bracket != std::string::npos) {
            if (last)
                return false;
            auto& list = node->elements[code(step.substr(0, bracket))];
            size_t index = std::stoul(step.substr(bracket + 1));
            while (list.size() < index)
                list.push_back(std::make_shared<Node>());
            node = list[index - 1].get();
        } else if (last) {
            node->props[code(step)] = value;
            return true;
        } else {
            Value& v = node->props[code(step)];
            if (v.kind != Value::kObject) {
                v.kind = Value::kObject;
                v.node = std::make_shared<Node>();
            }
            node = v.node.get();
        }
        start = slash + 1;
    }
}

// What an object specifier names: an object, a value, or a list of objects.
struct Ref {
    std::shared_ptr<Node> node;
    std::optional<Value> value;
    std::vector<std::shared_ptr<Node>> list;
    bool isList = false;
};

std::shared_ptr<Node> g_model = std::make_shared<Node>();
int g_served = 0;

uint32_t codeField(AEDesc const* record, AEKeyword key)
{
    uint32_t c = 0;
    if (AEGetKeyPtr(record, key, typeType, nullptr, &c, 4, nullptr) != noErr)
        AEGetKeyPtr(record, key, typeEnumerated, nullptr, &c, 4, nullptr);
    return c;
}

int32_t longField(AEDesc const* record, AEKeyword key)
{
    int32_t v = 0;
    AEGetKeyPtr(record, key, typeSInt32, nullptr, &v, 4, nullptr);
    return v;
}

std::u16string unitsOf(Value const& v)
{
    std::u16string units;
    if (v.kind == Value::kRawUtxt) {
        units.resize(v.text.size() / 2);
        std::memcpy(units.data(), v.text.data(), units.size() * 2);
    } else {
        units = platform::corefoundation::utf16FromUtf8(v.text);
    }
    return units;
}

bool resolve(AEDesc const* spec, Ref* out, int depth = 0)
{
    if (depth > 32)
        return false;
    if (spec->descriptorType == typeNull) {
        out->node = g_model;
        return true;
    }
    if (spec->descriptorType != typeObjectSpecifier)
        return false;
    AEDesc from;
    if (AEGetKeyDesc(spec, keyAEContainer, typeWildCard, &from) != noErr)
        return false;
    Ref container;
    bool ok = resolve(&from, &container, depth + 1);
    AEDisposeDesc(&from);
    if (!ok)
        return false;
    const uint32_t form = codeField(spec, keyAEKeyForm);
    const uint32_t want = codeField(spec, keyAEDesiredClass);
    if (form == code("prop")) {
        if (!container.node)
            return false;
        auto it = container.node->props.find(codeField(spec, keyAEKeyData));
        if (it == container.node->props.end())
            return false;
        if (it->second.kind == Value::kObject)
            out->node = it->second.node;
        else
            out->value = it->second;
        return true;
    }
    if (form == code("indx")) {
        int32_t index = longField(spec, keyAEKeyData);
        std::vector<std::shared_ptr<Node>> const* list = &container.list;
        if (!container.isList) {
            if (!container.node)
                return false;
            list = &container.node->elements[want];
        }
        if (index < 1 || size_t(index) > list->size())
            return false;
        out->node = (*list)[size_t(index - 1)];
        return true;
    }
    if (form == code("ID")) {
        if (!container.node)
            return false;
        int32_t id = longField(spec, keyAEKeyData);
        for (auto const& element : container.node->elements[want]) {
            auto it = element->props.find(code("ID"));
            if (it != element->props.end() && it->second.number == id) {
                out->node = element;
                return true;
            }
        }
        return false;
    }
    if (form == code("test")) {
        // Only "property P of the examined object = true".
        AEDesc test, obj1;
        if (!container.node || AEGetKeyDesc(spec, keyAEKeyData, typeWildCard, &test) != noErr)
            return false;
        bool shape = codeField(&test, code("relo")) == code("=") &&
                     AEGetKeyDesc(&test, code("obj1"), typeWildCard, &obj1) == noErr;
        Boolean wanted = 0;
        shape = shape && AEGetKeyPtr(&test, code("obj2"), typeBoolean, nullptr, &wanted, 1, nullptr) == noErr;
        uint32_t property = shape ? codeField(&obj1, keyAEKeyData) : 0;
        if (shape)
            AEDisposeDesc(&obj1);
        AEDisposeDesc(&test);
        if (!shape)
            return false;
        out->isList = true;
        for (auto const& element : container.node->elements[want]) {
            auto it = element->props.find(property);
            if (it != element->props.end() && it->second.kind == Value::kBool && bool(it->second.number) == bool(wanted))
                out->list.push_back(element);
        }
        return true;
    }
    if (form == code("rang")) {
        // Characters start to stop of the container's text.
        AEDesc range, star, stop;
        if (!container.node || AEGetKeyDesc(spec, keyAEKeyData, typeWildCard, &range) != noErr)
            return false;
        bool ok2 = AEGetKeyDesc(&range, code("star"), typeWildCard, &star) == noErr;
        ok2 = ok2 && AEGetKeyDesc(&range, code("stop"), typeWildCard, &stop) == noErr;
        int32_t first = ok2 ? longField(&star, keyAEKeyData) : 0, last = ok2 ? longField(&stop, keyAEKeyData) : 0;
        if (ok2) {
            AEDisposeDesc(&star);
            AEDisposeDesc(&stop);
        }
        AEDisposeDesc(&range);
        auto text = container.node->props.find(code("pTdT"));
        if (!ok2 || first < 1 || text == container.node->props.end())
            return false;
        std::u16string units = unitsOf(text->second);
        size_t begin = std::min(units.size(), size_t(first - 1));
        size_t end = std::min(units.size(), size_t(std::max(last, 0)));
        std::u16string part = units.substr(begin, end > begin ? end - begin : 0);
        auto node = std::make_shared<Node>();
        Value v;
        v.kind = Value::kRawUtxt;
        v.text.assign(reinterpret_cast<char const*>(part.data()), part.size() * 2);
        node->props[code("pTdT")] = v;
        out->node = node;
        return true;
    }
    return false;
}

OSErr putValue(AppleEvent* reply, Value const& v)
{
    switch (v.kind) {
    case Value::kMissing: {
        uint32_t missing = cMissingValue;
        return AEPutParamPtr(reply, keyDirectObject, typeType, &missing, 4);
    }
    case Value::kBool: {
        uint8_t b = v.number ? 1 : 0;
        return AEPutParamPtr(reply, keyDirectObject, typeBoolean, &b, 1);
    }
    case Value::kInt: return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &v.number, 4);
    case Value::kEnum: return AEPutParamPtr(reply, keyDirectObject, typeEnumerated, &v.number, 4);
    case Value::kUtf8Text: return AEPutParamPtr(reply, keyDirectObject, typeUTF8Text, v.text.data(), Size(v.text.size()));
    case Value::kText:
    case Value::kRawUtxt: {
        std::u16string units = unitsOf(v);
        return AEPutParamPtr(reply, keyDirectObject, typeUnicodeText, units.data(), Size(units.size() * 2));
    }
    case Value::kObject: return errAENoSuchObject;
    }
    return errAENoSuchObject;
}

OSErr handleGetData(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    ++g_served;
    AEDesc spec;
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &spec) != noErr)
        return errAENoSuchObject;
    Ref ref;
    bool ok = resolve(&spec, &ref);
    AEDisposeDesc(&spec);
    if (!ok || !ref.value)
        return errAENoSuchObject;
    return putValue(reply, *ref.value);
}

OSErr handleCount(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    ++g_served;
    uint32_t elementClass = 0;
    if (AEGetParamPtr(event, code("kocl"), typeType, nullptr, &elementClass, 4, nullptr) != noErr)
        return errAENoSuchObject;
    AEDesc spec;
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &spec) != noErr)
        return errAENoSuchObject;
    Ref ref;
    bool ok = resolve(&spec, &ref);
    AEDisposeDesc(&spec);
    if (!ok || !ref.node)
        return errAENoSuchObject;
    int32_t count = int32_t(ref.node->elements[elementClass].size());
    return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &count, 4);
}

void activate(Display* dpy, Window window)
{
    XMapRaised(dpy, window);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager: honoured at once
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
}

void waitForMap(Display* dpy, Window window, bool mapped)
{
    for (int i = 0; i < 500; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, window, &a) && (a.map_state == IsViewable) == mapped)
            return;
        usleep(10000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    char exe[4096] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string name = n > 0 ? std::string(exe, size_t(n)) : "";
    name = name.substr(name.rfind('/') + 1);
    OSType signature = name == "Keynote" ? code("keyn") : name == "Microsoft PowerPoint" ? code("PPT3") : code("test");
    int x = 100, y = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--signature")
            signature = code(argv[i + 1]);
        else if (option == "--comm")
            prctl(PR_SET_NAME, argv[i + 1]);
        else if (option == "--at")
            std::sscanf(argv[i + 1], "%d,%d", &x, &y);
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "presentation app: no display\n");
        return 2;
    }
    Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, 320, 240, 0, 0, 0x336699);
    XStoreName(dpy, window, name.c_str());
    long pid = getpid();
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x, hints.y = y;
    XSetWMNormalHints(dpy, window, &hints);
    XMapWindow(dpy, window);
    XSync(dpy, False);
    waitForMap(dpy, window, true);

    AEInstallEventHandler(kAECoreSuite, kAEGetData, handleGetData, nullptr, false);
    AEInstallEventHandler(kAECoreSuite, kAECountElements, handleCount, nullptr, false);
    platform::carbon::AppleEventPort port(signature);
    std::printf("ready\n");
    std::fflush(stdout);

    bool serving = true;
    std::shared_ptr<Node> pending;
    std::string input;
    for (;;) {
        pollfd fds[3] = {{0, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}, {port.fileDescriptor(), POLLIN, 0}};
        ::poll(fds, serving ? 3 : 2, 100);
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
        }
        if (serving && (fds[2].revents & POLLIN))
            port.serve(0);
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[65536];
        ssize_t got = read(0, buffer, sizeof buffer);
        if (got <= 0) {
            XCloseDisplay(dpy);
            return 0; // the test has gone
        }
        input.append(buffer, size_t(got));
        size_t newline;
        while ((newline = input.find('\n')) != std::string::npos) {
            std::string line = input.substr(0, newline);
            input.erase(0, newline + 1);
            bool reply = true;
            if (pending && line != "end") {
                if (!assign(*pending, line))
                    std::fprintf(stderr, "presentation app: bad line: %s\n", line.c_str());
                continue;
            }
            if (line == "begin") {
                pending = std::make_shared<Node>();
                continue;
            } else if (line == "end") {
                g_model = pending ? pending : std::make_shared<Node>();
                pending.reset();
            } else if (line == "hang") {
                serving = false;
            } else if (line == "serve") {
                serving = true;
            } else if (line == "raise") {
                activate(dpy, window);
            } else if (line == "hide") {
                XUnmapWindow(dpy, window);
                XSync(dpy, False);
                waitForMap(dpy, window, false);
            } else if (line == "show") {
                XMapWindow(dpy, window);
                XSync(dpy, False);
                waitForMap(dpy, window, true);
            } else if (line == "count") {
                std::printf("count %d\n", g_served);
                reply = false;
            } else if (line == "quit") {
                XCloseDisplay(dpy);
                return 0;
            } else {
                std::fprintf(stderr, "presentation app: unknown command: %s\n", line.c_str());
            }
            if (reply)
                std::printf("ok\n");
            std::fflush(stdout);
        }
    }
}
