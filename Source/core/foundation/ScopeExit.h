// Runs a function when the enclosing scope ends, however it ends. The
// function may throw on a normal exit; while an exception is unwinding the
// scope, a second one from the function is dropped, so the first goes on.
//
//     ScopeExit sendHome([&] { emit(kBufferWritten, slot); });
#pragma once

#include <exception>
#include <utility>

template <class Function>
class ScopeExit {
public:
    explicit ScopeExit(Function function) : m_function(std::move(function)) {}
    ~ScopeExit() noexcept(false)
    {
        if (std::uncaught_exceptions() == m_exceptions) {
            m_function();
            return;
        }
        try {
            m_function();
        } catch (...) {
        }
    }
    ScopeExit(ScopeExit const&) = delete;
    ScopeExit& operator=(ScopeExit const&) = delete;

private:
    Function m_function;
    int m_exceptions = std::uncaught_exceptions();
};
