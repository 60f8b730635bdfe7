/*
 * Substitutes the caller's fallback when a string value is absent or of the wrong type; other
 * exceptions, such as the one for an array of several elements, still pass through.
 */
#include <libparser/exceptions.hpp>
#include <libparser/parser_interface.hpp>

namespace tarvolin::monitoring_modules::libparser {

std::string parser_interface::get_value_string_or(const std::string& query,
                                                  const std::string& fallback) const {
    try {
        return get_value_string(query);
    } catch (const exceptions::empty_result&) {
        return fallback;
    } catch (const exceptions::unexpected_type_error&) {
        return fallback;
    }
}

}  // namespace tarvolin::monitoring_modules::libparser
