#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::module_information_generator {

// Characters (not bytes) per literal piece of the generated header.
inline constexpr std::size_t characters_per_piece = 5000;

// Cuts UTF-8 text into pieces of `characters` characters each (the last one shorter), never
// inside a multi-byte sequence.
std::vector<std::string_view> cut_into_pieces(std::string_view text, std::size_t characters);

// The C++ header that defines redfish::module_information as the given document.
std::string render_module_information_header(std::string_view document);

}  // namespace tarvolin::monitoring_modules::module_information_generator
