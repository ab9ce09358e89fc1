// Small helpers shared by the tests of every subsystem.
#pragma once

#include <string>
#include <vector>

namespace zeltest {

// A fresh directory under $TMPDIR, removed with everything in it at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::string const& path() const { return m_path; }
    std::string file(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::string const& value);
    ~ScopedEnv();

private:
    std::string m_name;
    bool m_had;
    std::string m_old;
};

struct CommandResult {
    int exitCode;
    std::string output; // standard output and standard error together
};

// Runs argv[0] with the given arguments (no shell), capturing its output.
CommandResult run(std::vector<std::string> const& argv);

// True when an X display is set (the tests run under tools/with-test-env).
bool hasDisplay();

std::string readFile(std::string const& path);
void writeFile(std::string const& path, std::string const& contents);

} // namespace zeltest
