// The Core Audio layer's own JACK client: which clients (devices) the server
// has and how many audio ports each offers, and a call whenever a client or a
// port comes or goes. Platform-private; no JACK header in here.
//
// One per process, made on first use and kept until the process ends. The
// change call runs on JACK's notification thread and must only note the change
// (it may not call JACK); the queries may be made from any other thread.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace platform::coreaudio {

struct JackPorts {
    int capture = 0;  // the client's output ports: what a device records from
    int playback = 0; // the client's input ports: what a device plays into
};

class JackWatch {
public:
    static JackWatch& instance();

    // Sets the change call (replacing any earlier one) before the client opens.
    void setChangeCall(std::function<void()> call);

    // Every client with audio ports and its port counts; empty when no server
    // answers. Opens the client on first use (and again, at most once a second,
    // after the server went away).
    std::map<std::string, JackPorts> clients();

    struct State; // what JACK's calls reach

private:
    JackWatch() = default;
    State* state();
    State* m_state = nullptr;
};

} // namespace platform::coreaudio
