#pragma once

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

// One secret text. It is copied, never moved (a move copies, so the source stays intact), and
// every buffer it owned is wiped when it is destroyed or overwritten.
class secure_string final {
public:
    // The parameter's own buffer is wiped once the text is taken over; what the caller keeps is
    // the caller's to wipe.
    explicit secure_string(std::string clear_text);
    secure_string(const secure_string& other);
    secure_string& operator=(const secure_string& other);
    ~secure_string();

    const std::string& get_as_plaintext() const noexcept { return text; }

private:
    std::string text;
};

// Overwrites every byte the string's buffer holds, then empties it.
void wipe(std::string& text) noexcept;

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
