// Base64 on any bytes. Invariants: encoding always succeeds with 4 characters of the alphabet
// per started group of 3 bytes and decodes back to the input; decoding fails or succeeds the
// same way through both interfaces and never writes more than 3 bytes per 4 characters.
#include "fuzz_support.hpp"

#include <libbase64/base64.hpp>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules;
    using namespace tarvolin::monitoring_modules::fuzzing;
    const std::string input = input_text(data, size);

    std::string encoded;
    require(netlib::base64_encode(input, encoded), "encoding failed");
    require(encoded.size() == (input.size() + 2) / 3 * 4, "the encoding has the wrong length");
    const auto padding = encoded.find('=');
    require(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                    std::string::npos &&
                (padding == std::string::npos || padding + 2 >= encoded.size()),
            "the encoding holds a byte outside the alphabet or padding inside it");
    require(libbase64::encode(input) == encoded, "the two encoders differ");
    std::string decoded;
    require(netlib::base64_decode(encoded, decoded) && decoded == input, "encode then decode is not the input");

    std::string output;
    const bool valid = netlib::base64_decode(input, output);
    require(output.size() <= (input.size() + 3) / 4 * 3, "decoding wrote more than 3 bytes per 4 characters");
    if (valid) {
        require(libbase64::decode(input) == output, "the two decoders differ");
        return 0;
    }
    try {
        libbase64::decode(input);
    } catch (const std::runtime_error&) {
        return 0;
    }
    fail("libbase64::decode accepted what base64_decode refused");
}
