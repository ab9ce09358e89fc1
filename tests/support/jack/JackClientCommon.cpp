#include "JackClientCommon.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zeljack {

namespace {
volatile sig_atomic_t s_signalled = 0;
void onSignal(int) { s_signalled = 1; }
} // namespace

Arguments::Arguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0 && i + 1 < argc)
            m_pairs.emplace_back(a.substr(2), argv[++i]);
        else
            plain.push_back(a);
    }
}

std::string Arguments::get(std::string const& key, std::string const& fallback) const
{
    for (auto const& p : m_pairs)
        if (p.first == key)
            return p.second;
    return fallback;
}

int Arguments::getInt(std::string const& key, int fallback) const
{
    std::string v = get(key, "");
    return v.empty() ? fallback : std::atoi(v.c_str());
}

jack_client_t* openClient(std::string const& name)
{
    jack_status_t status{};
    jack_client_t* client
        = jack_client_open(name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (!client) {
        std::fprintf(stderr, "%s: cannot open a JACK client (status 0x%x)\n", name.c_str(), unsigned(status));
        std::exit(2);
    }
    return client;
}

std::vector<jack_port_t*> registerPorts(jack_client_t* client, std::string const& prefix, int count,
                                        unsigned long flags)
{
    std::vector<jack_port_t*> ports;
    for (int i = 1; i <= count; ++i) {
        std::string name = prefix + "_" + std::to_string(i);
        jack_port_t* port = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
        if (!port) {
            std::fprintf(stderr, "cannot register port %s\n", name.c_str());
            std::exit(2);
        }
        ports.push_back(port);
    }
    return ports;
}

void activate(jack_client_t* client)
{
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "cannot activate the JACK client\n");
        std::exit(2);
    }
}

void runUntilSignalled(jack_client_t* client, std::atomic<bool> const* done)
{
    std::printf("ready\n");
    std::fflush(stdout);
    while (!s_signalled && !(done && *done))
        usleep(10000);
    jack_deactivate(client);
    jack_client_close(client);
}

} // namespace zeljack
