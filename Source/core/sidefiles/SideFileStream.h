// The output stream of one side file. Side files have fixed names, often in a
// folder other users share ("/tmp/"), so the file is opened without following
// a symbolic link, only if it is a regular file, and created readable and
// writable by its owner alone.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace ZELCapture {

class SideFileStream : public std::ostream {
public:
    SideFileStream();
    ~SideFileStream() override;

    // Creates or truncates the file. On failure prints one line naming the file
    // and the reason on standard error, and the stream stays failed: every
    // write on it does nothing.
    bool open(std::string const& path);
    bool is_open() const { return m_buffer != nullptr; }
    void close();
    // Why the last open failed: an errno value (ELOOP for a link, EINVAL for
    // a file that is not regular); 0 after a successful open.
    int openError() const { return m_openError; }

private:
    std::unique_ptr<std::streambuf> m_buffer;
    int m_openError = 0;
};

} // namespace ZELCapture
