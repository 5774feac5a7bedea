#pragma once

#include <kpString/CString.h>

namespace kpUtil {

/// An error value: an integer code and a message. Code 0, the default, means no error.
class Error {
public:
    Error() = default;
    Error(int code, kpString::CString message) : code_(code), message_(std::move(message)) { }

    int code() const { return code_; }
    const kpString::CString& message() const { return message_; }
    /// True when this is an error.
    explicit operator bool() const { return code_ != 0; }

private:
    int code_ = 0;
    kpString::CString message_;
};

} // namespace kpUtil
