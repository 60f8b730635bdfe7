#pragma once

#include <libzorihelper/zori_message.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

// The module description, byte for byte, with the host's load-languages flag.
class module_information_message final : public zori_message {
public:
    module_information_message(const std::string& text, bool load_languages);

    std::string serialize() const override;

    std::string document;
    bool load_languages;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
