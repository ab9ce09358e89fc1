// The framework's exceptions: configuration and device set-up failures.
// Header-only, so every layer, the platform layer included, can raise them.
#pragma once

#include <exception>
#include <string>

class ZELException : public std::exception {
public:
    explicit ZELException(std::string const& message) : m_message(message) {}
    ZELException(ZELException const&) = default;
    ~ZELException() override = default;
    const char* what() const noexcept override { return m_message.c_str(); }

protected:
    std::string m_message;
};

// A set-up failure with the result code of the call that failed
// (a POSIX error number, a movie-toolbox or audio-hardware result).
class SetupException : public ZELException {
public:
    SetupException(std::string const& message, int errorCode)
        : ZELException(message), m_errorCode(errorCode),
          m_what(m_message + ", errCode = " + std::to_string(errorCode))
    {
    }
    ~SetupException() override = default;
    // The message, then ", errCode = " and the code in decimal.
    const char* what() const noexcept override { return m_what.c_str(); }
    int errorCode() const { return m_errorCode; }

private:
    int m_errorCode;
    std::string m_what;
};
