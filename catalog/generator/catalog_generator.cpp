// Writes the i18n_strings headers of every library namespace from the catalog data file.
//
// usage: catalog_generator <catalog.tsv> <include dir> <test index header>

#include "catalog_data.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tarvolin::monitoring_modules::catalog_data::catalog_entry;
using tarvolin::monitoring_modules::catalog_data::object_name;
using tarvolin::monitoring_modules::catalog_data::read_catalog;

// The library namespaces, then the module's namespace, which holds every entry.
constexpr std::array<std::string_view, 5> library_namespaces{
    "libzorihelper", "libi18n", "libparser", "libresthelper", "libjsonparser"};
constexpr std::string_view module_namespace = "redfish";

const std::string generated_note = "// Generated from catalog/data/catalog.tsv by catalog_generator; do not edit.\n";

// Non-ASCII and control bytes become three-digit octal escapes, which never swallow
// a following character.
std::string cpp_literal(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            literal += escape;
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

bool is_identifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool in_namespace(const catalog_entry& entry, std::string_view ns) {
    return ns == module_namespace ||
           std::find(entry.libraries.begin(), entry.libraries.end(), ns) != entry.libraries.end();
}

void check(const std::vector<catalog_entry>& entries) {
    std::set<std::string> names;
    for (const catalog_entry& entry : entries) {
        const std::string name = object_name(entry.key);
        if (!is_identifier(name)) {
            throw std::runtime_error("key " + entry.key + " gives no C++ name");
        }
        if (!names.insert(name).second) {
            throw std::runtime_error("key " + entry.key + " gives the name " + name + " twice");
        }
        for (const std::string& library : entry.libraries) {
            if (std::find(library_namespaces.begin(), library_namespaces.end(), library) ==
                library_namespaces.end()) {
                throw std::runtime_error("key " + entry.key + " names the unknown library " + library);
            }
        }
    }
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    // Rewriting an unchanged header would rebuild everything that includes it.
    {
        std::ifstream existing(path, std::ios::binary);
        std::ostringstream old;
        old << existing.rdbuf();
        if (existing && old.str() == content) {
            return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string namespace_header(const std::vector<catalog_entry>& entries, std::string_view ns) {
    std::ostringstream out;
    out << generated_note << "#pragma once\n\n#include <libi18n/i18n_string.hpp>\n\n"
        << "namespace tarvolin::monitoring_modules::" << ns << "::i18n_strings {\n\n";
    for (const catalog_entry& entry : entries) {
        if (in_namespace(entry, ns)) {
            out << "inline const ::tarvolin::monitoring_modules::libi18n::i18n_string<" << entry.n << "> "
                << object_name(entry.key) << "{" << cpp_literal(entry.key) << ", " << cpp_literal(entry.text)
                << "};\n";
        }
    }
    out << "\n}  // namespace tarvolin::monitoring_modules::" << ns << "::i18n_strings\n";
    return out.str();
}

// Every entry object with its namespace, so that tests can walk the generated catalog.
std::string test_index_header(const std::vector<catalog_entry>& entries) {
    std::vector<std::string_view> all(library_namespaces.begin(), library_namespaces.end());
    all.push_back(module_namespace);
    std::ostringstream out;
    out << generated_note << "#pragma once\n\n";
    for (const std::string_view ns : all) {
        out << "#include <" << ns << "/i18n_strings.hpp>\n";
    }
    out << R"(
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::catalog_test_index {

struct entry_ref {
    std::string ns;
    std::string object_name;
    unsigned n;
    const std::string* key;
    const std::string* english_text;
    // Calls the entry with the first n of the given texts.
    std::function<libi18n::i18n_msg(const std::vector<std::string>&)> call;
};

template <unsigned N>
entry_ref make_ref(std::string ns, std::string name, const libi18n::i18n_string<N>& entry) {
    auto call = [&entry](const std::vector<std::string>& texts) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) { return entry(texts.at(I)...); }(
            std::make_index_sequence<N>{});
    };
    return {std::move(ns), std::move(name), N, &entry.key, &entry.english_text, call};
}

inline const std::vector<entry_ref> entries{
)";
    for (const std::string_view ns : all) {
        for (const catalog_entry& entry : entries) {
            if (in_namespace(entry, ns)) {
                const std::string name = object_name(entry.key);
                out << "    make_ref(\"" << ns << "\", \"" << name << "\", " << ns << "::i18n_strings::" << name
                    << "),\n";
            }
        }
    }
    out << "};\n\n}  // namespace tarvolin::monitoring_modules::catalog_test_index\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <catalog.tsv> <include dir> <test index header>\n";
        return 2;
    }
    try {
        const std::vector<catalog_entry> entries = read_catalog(argv[1]);
        check(entries);
        const std::filesystem::path include_dir = argv[2];
        for (const std::string_view ns : library_namespaces) {
            write_file(include_dir / ns / "i18n_strings.hpp", namespace_header(entries, ns));
        }
        write_file(include_dir / module_namespace / "i18n_strings.hpp", namespace_header(entries, module_namespace));
        write_file(argv[3], test_index_header(entries));
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
