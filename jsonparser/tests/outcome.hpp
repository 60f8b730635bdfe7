/*
 * Turns the result of a parser call into one string, so that tests can compare values and
 * exceptions alike. outcome runs the call and passes its value to the render overload for its
 * type; a parser exception goes to render_error, which appends the message arguments to the class
 * name. An exception outside the listed classes leaves outcome and fails the test.
 */
#pragma once

#include <libjsonparser/exceptions.hpp>
#include <libparser/exceptions.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser::testing {

inline std::string render(const std::string& value) { return value; }
// A string literal passed to render would land here, because a pointer converts to bool before it
// converts to std::string.
inline std::string render(bool value) { return value ? "true" : "false"; }
inline std::string render(int64_t value) { return std::to_string(value); }
inline std::string render(double value) {
    std::ostringstream out;
    // 17 significant digits keep different doubles apart: 12.5 prints as it is, 0.1 as
    // 0.10000000000000001.
    out.precision(17);
    out << value;
    return out.str();
}
// Two values a and b give {a|b}; none gives {}.
inline std::string render(const std::vector<std::string>& values) {
    std::string out = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += (i == 0 ? "" : "|") + values[i];
    }
    return out + "}";
}

// The exception class followed by the arguments of its message, unescaped from the transport
// form, e.g. "conversion_error[abc,integer]".
inline std::string render_error(const char* name, const libi18n::i18n_exception& error) {
    const std::string transport = error.i18n_what().transport_form;
    std::string rendered = name;
    // Without a bracket, find returns npos, the loop never runs and the name alone remains.
    for (std::size_t at = transport.find('['); at < transport.size(); ++at) {
        // Drops the escaping backslash and keeps the character after it; a lone backslash at the
        // end is copied.
        if (transport[at] == '\\' && at + 1 < transport.size()) {
            ++at;
        }
        rendered += transport[at];
    }
    return rendered;
}

// What a call gives: its value rendered, or the parser exception it raises.
template <class Call>
std::string outcome(Call&& call) {
    // Handlers are tried from top to bottom, so the general exceptions::exception stays last.
    try {
        return render(call());
    } catch (const libparser::exceptions::empty_result& error) {
        return render_error("empty_result", error);
    } catch (const libparser::exceptions::unexpected_type_error& error) {
        return render_error("unexpected_type_error", error);
    } catch (const exceptions::parse_error& error) {
        return render_error("parse_error", error);
    } catch (const exceptions::query_error& error) {
        return render_error("query_error", error);
    } catch (const exceptions::unexpected_array_error& error) {
        return render_error("unexpected_array_error", error);
    } catch (const exceptions::conversion_error& error) {
        return render_error("conversion_error", error);
    } catch (const exceptions::invalid_content_type& error) {
        return render_error("invalid_content_type", error);
    } catch (const exceptions::exception& error) {
        return render_error("exception", error);
    }
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::testing
