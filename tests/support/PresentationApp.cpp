#include "support/PresentationApp.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zeltest {

PresentationApp::PresentationApp(std::string const& fileName, Options const& options)
{
    std::string program = m_dir.file(fileName);
    std::filesystem::copy_file(std::string(ZEL_TEST_BINARY_DIR) + "/tests/zel_presentation_app", program);
    int toApp[2], fromApp[2];
    if (pipe2(toApp, O_CLOEXEC) != 0 || pipe2(fromApp, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toApp[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromApp[1], 1);
    std::vector<std::string> args = {program, "--at", std::to_string(options.x) + "," + std::to_string(options.y)};
    if (!options.processName.empty()) {
        args.push_back("--comm");
        args.push_back(options.processName);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int err = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toApp[0]);
    close(fromApp[1]);
    m_in = toApp[1];
    m_out = fromApp[0];
    if (err != 0)
        throw std::runtime_error("cannot start the presentation app");
    if (readLine(20) != "ready") {
        quit();
        throw std::runtime_error("the presentation app did not come up");
    }
}

PresentationApp::~PresentationApp() { quit(); }

void PresentationApp::quit()
{
    if (m_pid <= 0)
        return;
    send("quit\n");
    close(m_in);
    close(m_out);
    m_in = m_out = -1;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void PresentationApp::send(std::string const& text)
{
    if (m_in < 0)
        return;
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr); // an app that has gone must not end the test
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(m_in, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
}

std::string PresentationApp::readLine(double seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        size_t newline = m_buffered.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_buffered.substr(0, newline);
            m_buffered.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_out < 0)
            return "";
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(m_out, buffer, sizeof buffer);
        if (n <= 0)
            return "";
        m_buffered.append(buffer, size_t(n));
    }
}

void PresentationApp::setModel(std::vector<std::string> const& lines)
{
    std::string text = "begin\n";
    for (auto const& line : lines)
        text += line + "\n";
    text += "end\n";
    send(text);
    if (readLine(10) != "ok")
        throw std::runtime_error("the presentation app did not take its model");
}

void PresentationApp::command(std::string const& command)
{
    send(command + "\n");
    if (readLine(10) != "ok")
        throw std::runtime_error("the presentation app did not do " + command);
}

int PresentationApp::eventsAnswered()
{
    send("count\n");
    std::string line = readLine(10);
    int count = -1;
    std::sscanf(line.c_str(), "count %d", &count);
    return count;
}

std::string textValue(std::string const& text)
{
    std::string out = "s:";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

namespace {

std::string optionalText(std::optional<std::string> const& text) { return text ? textValue(*text) : "missing"; }

std::string hex8(uint32_t v)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The lines of one shape under `prefix` (".../pShp[i]").
void shapeLines(std::vector<std::string>& lines, std::string const& prefix, PowerpointShape const& shape)
{
    const uint32_t type = shape.kind == PowerpointShape::WordArt ? 0x008C000F
                          : shape.kind == PowerpointShape::Table ? 0x008C0012
                                                                 : 0x008C0001;
    lines.push_back(prefix + "/sShT = e:" + hex8(type));
    lines.push_back(prefix + "/TxTF/TFht = b:" + (shape.hasText ? "1" : "0"));
    if (shape.kind == PowerpointShape::Text)
        lines.push_back(prefix + "/TxTF/TObj/pTdT = " + textValue(shape.text));
    if (shape.kind == PowerpointShape::WordArt)
        lines.push_back(prefix + "/DTeF/TEtx = " + textValue(shape.text));
    if (shape.kind == PowerpointShape::Table) {
        size_t columns = shape.cells.empty() ? 0 : shape.cells[0].size();
        lines.push_back(prefix + "/NRws = i:" + std::to_string(shape.cells.size()));
        lines.push_back(prefix + "/NCms = i:" + std::to_string(columns));
        for (size_t r = 0; r < shape.cells.size(); ++r) {
            for (size_t c = 0; c < shape.cells[r].size(); ++c) {
                std::string cell = prefix + "/PTbO/crow[" + std::to_string(r + 1) + "]/ccel[" + std::to_string(c + 1) +
                                   "]/pShp/TxTF";
                lines.push_back(cell + "/TFht = b:" + (shape.cells[r][c] ? "1" : "0"));
                if (shape.cells[r][c])
                    lines.push_back(cell + "/TObj/pTdT = " + textValue(*shape.cells[r][c]));
            }
        }
    }
}

} // namespace

std::vector<std::string> keynoteModel(bool playing, int current, std::vector<KeynoteSlide> const& slides)
{
    std::string on = playing ? "b:1" : "b:0";
    std::vector<std::string> lines = {"Plng = " + on, "docu[1]/Plng = " + on, "docu[1]/KnCS/ID = i:" + std::to_string(current)};
    for (size_t i = 0; i < slides.size(); ++i) {
        std::string slide = "docu[1]/KnSd[" + std::to_string(i + 1) + "]";
        lines.push_back(slide + "/ID = i:" + std::to_string(slides[i].id));
        lines.push_back(slide + "/KSHd = b:" + (slides[i].skipped ? "1" : "0"));
        lines.push_back(slide + "/titl = " + optionalText(slides[i].title));
        lines.push_back(slide + "/btxt = " + optionalText(slides[i].body));
        lines.push_back(slide + "/KnSn = " + optionalText(slides[i].notes));
    }
    return lines;
}

std::vector<std::string> powerpointModel(std::string const& version, int current,
                                         std::vector<PowerpointSlide> const& slides)
{
    std::vector<std::string> lines = {"vers = " + textValue(version),
                                      "AAPr/pSSw/PSSv/ScSp = i:" + std::to_string(current)};
    for (size_t i = 0; i < slides.size(); ++i) {
        std::string slide = "AAPr/pSLD[" + std::to_string(i + 1) + "]";
        lines.push_back(slide + "/SlID = i:" + std::to_string(slides[i].id));
        // Every slide and notes page has an element list, possibly empty.
        lines.push_back(slide + "/sNsP/none = i:0");
        for (size_t s = 0; s < slides[i].shapes.size(); ++s) {
            PowerpointShape const& shape = slides[i].shapes[s];
            std::string index = std::to_string(s + 1);
            shapeLines(lines, slide + "/pShp[" + index + "]", shape);
            if (shape.placeholder)
                lines.push_back(slide + "/cD05[" + index + "]/PHtY = e:" + hex8(shape.placeholder));
        }
        for (size_t s = 0; s < slides[i].notes.size(); ++s)
            shapeLines(lines, slide + "/sNsP/pShp[" + std::to_string(s + 1) + "]", slides[i].notes[s]);
    }
    return lines;
}

} // namespace zeltest
