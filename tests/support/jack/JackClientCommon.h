// What the JACK test clients share: argument reading, the client and its
// ports, and running until SIGTERM or SIGINT.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

namespace zeljack {

// "--key value" pairs and plain arguments.
struct Arguments {
    Arguments(int argc, char** argv);
    std::string get(std::string const& key, std::string const& fallback) const;
    int getInt(std::string const& key, int fallback) const;
    std::vector<std::string> plain;

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

// Opens a client of exactly this name on the server of $JACK_DEFAULT_SERVER
// (never starting one); exits the program with a message when it cannot.
jack_client_t* openClient(std::string const& name);

// Registers `count` audio ports named prefix_1 .. prefix_count.
std::vector<jack_port_t*> registerPorts(jack_client_t* client, std::string const& prefix, int count,
                                        unsigned long flags);

// Activates the client (exits when it cannot).
void activate(jack_client_t* client);

// Says "ready" on standard output, waits for SIGTERM, SIGINT or, when `done` is
// given, for it to become true, and closes the client.
void runUntilSignalled(jack_client_t* client, std::atomic<bool> const* done = nullptr);

} // namespace zeljack
