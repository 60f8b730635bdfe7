// The settings block of the framework library stand-in: any bytes as a block, then every
// getter and the JSON view. Invariants: the view is one line of JSON with the block's kind,
// settings, channels and persistent data and every secret shown as "********"; each getter
// sees only its own kind of setting; a refusal quotes no byte of the block.
#include "fuzz_support.hpp"

#include <libzorihelper/exceptions.hpp>
#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>

#include <nlohmann/json.hpp>

#include <limits>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

using json = nlohmann::json;
using libzorihelper::settings::sensor_data_wrapper;
namespace exceptions = libzorihelper::utils::exceptions;

// Seeds carry this byte inside secrets: a refusal that quoted the block would show it.
constexpr char secret_mark = '\x7f';

void check_refusal(const exceptions::message_deserialization_failed& error) {
    for (const std::string& text : {std::string(error.what()), error.i18n_what().transport_form}) {
        for (const char c : text) {
            require(c >= ' ' && c != secret_mark, "a refusal quotes a byte of the block");
        }
    }
}

bool setting_available(const std::string& key, bool secret, const sensor_data_wrapper& wrapper) {
    try {
        secret ? wrapper.get_secure_setting(key) : wrapper.get_setting(key);
        return true;
    } catch (const exceptions::setting_not_available&) {
        return false;
    }
}

void check_section(const json& section, bool secret, const sensor_data_wrapper& wrapper) {
    for (const auto& [key, value] : section.items()) {
        const auto& text = secret ? wrapper.get_secure_setting(key) : wrapper.get_setting(key);
        require(text == value.get<std::string>(), "a getter gives another value than the block's");
        require(!setting_available(key, !secret, wrapper), "a setting is seen by the other getter");
    }
}

// The block was accepted, so it is JSON; the view must show what it holds, secrets masked.
void check_view(const json& block, const sensor_data_wrapper& wrapper) {
    const std::string text = wrapper.to_json();
    require(text.find('\n') == std::string::npos, "the view is not one line");
    const auto view = nlohmann::ordered_json::parse(text);
    std::vector<std::string> names;
    for (const auto& [name, value] : view.items()) {
        names.push_back(name);
    }
    require(names == std::vector<std::string>{"kind", "settings", "secrets", "channels", "persistent"},
            "the view's members are not kind, settings, secrets, channels, persistent");
    require(view["kind"] == block["kind"].get<std::string>(), "the view shows another kind");
    require(json(view["settings"]) == block["settings"], "the view shows other settings");
    require(view["secrets"].size() == block["secrets"].size(), "the view shows other secrets");
    for (const auto& [key, value] : block["secrets"].items()) {
        require(view["secrets"].contains(key) && view["secrets"][key] == "********",
                "the view shows a secret unmasked");
    }
    require(json(view["channels"]) == block.value("channels", json::array()), "the view shows other channels");
    require(json(view["persistent"]) == block.value("persistent", json::object()),
            "the view shows other persistent data");
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules::fuzzing;
    if (size > std::numeric_limits<unsigned>::max()) {
        return 0;
    }
    std::optional<sensor_data_wrapper> wrapper;
    try {
        wrapper.emplace(data, static_cast<unsigned>(size));
    } catch (const exceptions::message_deserialization_failed& error) {
        check_refusal(error);
        return 0;
    }
    const auto block = json::parse(input_text(data, size));
    require(wrapper->get_kind() == block["kind"].get<std::string>(), "get_kind gives another kind");
    check_section(block["settings"], false, *wrapper);
    check_section(block["secrets"], true, *wrapper);
    require(wrapper->get_channels().size() == block.value("channels", json::array()).size(),
            "get_channels lost a channel");
    require(wrapper->get_persistent_data().size() == block.value("persistent", json::object()).size(),
            "get_persistent_data lost an entry");
    require(!setting_available("", false, *wrapper) || block["settings"].contains(""),
            "get_setting found a key the block does not hold");
    check_view(block, *wrapper);
    return 0;
}
