// A user's session on $DISPLAY, scripted: a text window that shows what is
// typed into it and a window that follows the pointer when dragged by its
// title, both of an X client of their own (its own connection and event
// thread), and a script that types, drags and moves the pointer with XTest,
// as a user would. Use it on a private display.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace zeltest {

struct SessionArea {
    int x, y, width, height; // on the screen: every window and the pointer stay inside
};

class ScriptedSession {
public:
    // Maps the two windows inside `area` (visible when this returns) and gives
    // the text window the keyboard focus.
    explicit ScriptedSession(SessionArea area);
    // Ends the event thread and destroys the windows.
    ~ScriptedSession();
    ScriptedSession(ScriptedSession const&) = delete;
    ScriptedSession& operator=(ScriptedSession const&) = delete;

    // Runs the script for `seconds` on the calling thread: a character typed
    // about every 60 ms, the window dragged to and fro twice, the pointer
    // moving the rest of the time. Returns when the server has seen it all.
    void play(double seconds);

    // What the text window shows, and how often the dragged window moved
    // (read after play).
    std::string typed() const;
    int moves() const { return m_moves.load(); }

private:
    void eventLoop();
    struct Client;
    Client* m_client;
    SessionArea m_area;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_moves{0};
};

} // namespace zeltest
