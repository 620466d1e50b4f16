// The exceptions of the JNI layer. Every failure of the VM start throws
// jace::JNIException; the exported calls turn it into a result code.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace jace {

class BaseException : public std::exception {
public:
    BaseException() = default;
    explicit BaseException(std::string message)
        : m_message(std::move(message))
    {
    }

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

class JNIException : public BaseException {
public:
    using BaseException::BaseException;
};

} // namespace jace
