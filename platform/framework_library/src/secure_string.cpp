#include <libzorihelper/secure_string.hpp>

#include <cstring>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

void wipe(std::string& text) noexcept {
    // Growing to the capacity never reallocates and makes every byte of the buffer addressable.
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

secure_string::secure_string(std::string clear_text) : text(clear_text) { wipe(clear_text); }

secure_string::secure_string(const secure_string& other) : text(other.text) {}

secure_string& secure_string::operator=(const secure_string& other) {
    if (this != &other) {
        wipe(text);
        text = other.text;
    }
    return *this;
}

secure_string::~secure_string() { wipe(text); }

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
