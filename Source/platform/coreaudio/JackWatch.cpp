#include "platform/coreaudio/JackWatch.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace platform::coreaudio {

struct JackWatch::State {
    std::mutex mutex; // the client and the change call
    jack_client_t* client = nullptr;
    std::atomic<bool> serverGone{false};
    std::chrono::steady_clock::time_point lastAttempt{};
    bool attempted = false;
    std::function<void()> change;
};

namespace {

void changed(void* arg)
{
    auto* state = static_cast<JackWatch::State*>(arg);
    // JACK's notification thread: the call only notes the change.
    if (state->change)
        state->change();
}

void clientRegistration(const char*, int, void* arg) { changed(arg); }
void portRegistration(jack_port_id_t, int, void* arg) { changed(arg); }

void shutdown(void* arg)
{
    auto* state = static_cast<JackWatch::State*>(arg);
    state->serverGone = true;
    changed(arg);
}

} // namespace

JackWatch& JackWatch::instance()
{
    // Never destroyed: JACK may call into it until the process ends.
    static JackWatch* watch = new JackWatch();
    return *watch;
}

JackWatch::State* JackWatch::state()
{
    static std::once_flag once;
    std::call_once(once, [this] { m_state = new State(); });
    return m_state;
}

void JackWatch::setChangeCall(std::function<void()> call)
{
    State* s = state();
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->client)
        s->change = std::move(call);
}

std::map<std::string, JackPorts> JackWatch::clients()
{
    State* s = state();
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->client && s->serverGone) {
        // The server closed our client; JACK frees it with jack_client_close.
        jack_client_close(s->client);
        s->client = nullptr;
    }
    if (!s->client) {
        auto now = std::chrono::steady_clock::now();
        if (s->attempted && now - s->lastAttempt < std::chrono::seconds(1))
            return {};
        s->attempted = true;
        s->lastAttempt = now;
        s->serverGone = false;
        jack_status_t status{};
        jack_client_t* client = jack_client_open("zel-coreaudio", JackNoStartServer, &status);
        if (!client)
            return {};
        jack_set_client_registration_callback(client, &clientRegistration, s);
        jack_set_port_registration_callback(client, &portRegistration, s);
        jack_on_shutdown(client, &shutdown, s);
        if (jack_activate(client) != 0) {
            jack_client_close(client);
            return {};
        }
        s->client = client;
    }
    std::map<std::string, JackPorts> result;
    const char** ports = jack_get_ports(s->client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
    if (!ports)
        return result;
    for (size_t i = 0; ports[i]; ++i) {
        std::string name = ports[i];
        size_t colon = name.find(':');
        if (colon == std::string::npos)
            continue;
        jack_port_t* port = jack_port_by_name(s->client, ports[i]);
        if (!port)
            continue;
        JackPorts& counts = result[name.substr(0, colon)];
        int flags = jack_port_flags(port);
        if (flags & JackPortIsOutput)
            ++counts.capture;
        if (flags & JackPortIsInput)
            ++counts.playback;
    }
    jack_free(ports);
    return result;
}

} // namespace platform::coreaudio
