#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libexception {

// Root of every exception class of the program; what() is the message text, unchanged.
class exception : public std::exception {
public:
    explicit exception(std::string message);
    ~exception() override;

    const char* what() const noexcept override;

private:
    std::string message;
};

// Derives a plain exception class from Base, forwarding the message text.
template <class Base>
class _exception : public Base {
public:
    explicit _exception(std::string message) : Base(std::move(message)) {}
};

}  // namespace tarvolin::monitoring_modules::libexception
