// Runs the scriptable presentation application (presentation_app/) as a
// program of the test's own, under an application file name ("Keynote",
// "Microsoft PowerPoint", ...) in a private folder, with its window on the
// test's display, and sets the slides it shows. One test thread drives it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace zeltest {

class PresentationApp {
public:
    struct Options {
        int x = 100, y = 100;                 // where its window shows
        std::string processName;              // another process name (comm) than the file's
    };
    // Starts it and waits until its window is up and its port open; throws
    // std::runtime_error when it does not come up.
    PresentationApp(std::string const& fileName, Options const& options);
    explicit PresentationApp(std::string const& fileName) : PresentationApp(fileName, Options{}) {}
    ~PresentationApp(); // quits it, killing it if it does not go
    PresentationApp(PresentationApp const&) = delete;
    PresentationApp& operator=(PresentationApp const&) = delete;

    pid_t pid() const { return m_pid; }
    // Replaces its model with these "PATH = VALUE" lines (see presentation_app/).
    void setModel(std::vector<std::string> const& lines);
    // hang, serve, raise, hide, show.
    void command(std::string const& command);
    // The events it has answered so far.
    int eventsAnswered();
    // Ends it now, as a quitting application does.
    void quit();

private:
    std::string readLine(double seconds);
    void send(std::string const& text);

    TempDir m_dir;
    pid_t m_pid = -1;
    int m_in = -1;  // its standard input
    int m_out = -1; // its standard output
    std::string m_buffered;
};

// Keynote's model: the show plays (or not) in its one document, on the slide `current`.
struct KeynoteSlide {
    int id;
    std::optional<std::string> title; // none: a missing value (an untitled slide)
    std::optional<std::string> body;
    std::optional<std::string> notes;
    bool skipped = false;
};
std::vector<std::string> keynoteModel(bool playing, int current, std::vector<KeynoteSlide> const& slides);

// PowerPoint's model: the running show is on slide `current` of the active presentation.
struct PowerpointShape {
    enum Kind { Text, WordArt, Table } kind = Text;
    uint32_t placeholder = 0;  // for Text: 0x00DB0001 is a title placeholder; 0 asks fail
    std::string text;          // Text, WordArt
    std::vector<std::vector<std::optional<std::string>>> cells; // Table: rows of cells (none: no text)
    bool hasText = true;

    static PowerpointShape textShape(std::string text, uint32_t placeholder = 0)
    {
        PowerpointShape s;
        s.text = std::move(text);
        s.placeholder = placeholder;
        return s;
    }
    static PowerpointShape wordArt(std::string text)
    {
        PowerpointShape s = textShape(std::move(text));
        s.kind = WordArt;
        return s;
    }
    static PowerpointShape table(std::vector<std::vector<std::optional<std::string>>> cells)
    {
        PowerpointShape s;
        s.kind = Table;
        s.cells = std::move(cells);
        return s;
    }
    static PowerpointShape withoutText()
    {
        PowerpointShape s;
        s.hasText = false;
        return s;
    }
};
struct PowerpointSlide {
    int id;
    std::vector<PowerpointShape> shapes;
    std::vector<PowerpointShape> notes; // shapes of the notes page
};
std::vector<std::string> powerpointModel(std::string const& version, int current,
                                         std::vector<PowerpointSlide> const& slides);

// A model value for text, escaped for one line.
std::string textValue(std::string const& text);

} // namespace zeltest
