#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tazel {

// Base of every error the program throws. Each error enumeration is one subclass holding its case
// and payload; `errorDescription()` is the user-facing message (what the HUD or a panel shows).
// Errors are copyable values: one outcome may be rethrown to several waiting callers.
class Error : public std::exception {
public:
    virtual QString errorDescription() const = 0;

    // The description in UTF-8, for diagnostics. The buffer belongs to the calling thread and is
    // valid until that thread's next call.
    const char* what() const noexcept override {
        thread_local std::string buffer;
        try {
            buffer = errorDescription().toStdString();
        } catch (...) {
            buffer = "tazel::Error";
        }
        return buffer.c_str();
    }

protected:
    Error() = default;
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;
};

} // namespace tazel
