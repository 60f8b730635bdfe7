/*
 * Percent-encodes and decodes text, and joins pieces that may or may not be encoded yet. One flag
 * covers the whole text, so joining first brings both sides to the encoded form, and the result is
 * marked as encoded.
 */
#include <libresthelper/url_encoded_string.hpp>

namespace tarvolin::monitoring_modules::libresthelper {

namespace url::detail {

namespace netlib::detail {

// Gives the numeric value of a hex digit in either case: '7' gives 7, 'b' and 'B' give 11. Other
// characters give 0.
char letter_to_hex(char in) {
    if (in >= '0' && in <= '9') {
        return static_cast<char>(in - '0');
    }
    if (in >= 'a' && in <= 'f') {
        return static_cast<char>(in - 'a' + 10);
    }
    if (in >= 'A' && in <= 'F') {
        return static_cast<char>(in - 'A' + 10);
    }
    return 0;
}

}  // namespace netlib::detail

std::string encode(const std::string& text) {
    std::string result;
    auto out = std::back_inserter(result);
    for (const char c : text) {
        netlib::detail::encode_char(c, out);
    }
    return result;
}

std::string decode(const std::string& text) {
    std::string result;
    netlib::decode(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

}  // namespace url::detail

std::string url_encoded_string::get_url_encoded() const {
    // Text already marked as encoded is returned as it is; encoding it again would also encode its
    // percent signs.
    return encoded ? text : url::detail::encode(text);
}

url_encoded_string& url_encoded_string::operator+=(const url_encoded_string& right) {
    // The left side has to be encoded before the append, or its raw characters would end up under
    // a flag that says they are encoded.
    if (!encoded) {
        text = url::detail::encode(text);
        encoded = true;
    }
    text += right.get_url_encoded();
    return *this;
}

url_encoded_string operator+(const url_encoded_string& left, const url_encoded_string& right) {
    return url_encoded_string(left.get_url_encoded() + right.get_url_encoded(), true);
}

}  // namespace tarvolin::monitoring_modules::libresthelper
