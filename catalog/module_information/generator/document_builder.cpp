/*
 * Turns parsed document data into the finished document in two passes: catalog references are
 * replaced by English texts everywhere, then the languages under "Text" are expanded from source
 * names into full text tables. One short-lived builder holds the catalog and a key index for both
 * passes, and its methods return new JSON values rather than changing the input. A key the catalog
 * lacks stops the build with an exception.
 */
#include "document_builder.hpp"

#include "translation_file.hpp"

#include <map>
#include <stdexcept>
#include <string>

namespace tarvolin::monitoring_modules::module_information_generator {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* catalog_reference = "catalog_text";
constexpr const char* english_source = "catalog";

class document_builder final {
public:
    document_builder(const std::vector<catalog_entry>& catalog, std::filesystem::path text_directory)
        : catalog_(catalog), text_directory_(std::move(text_directory)) {
        for (const auto& entry : catalog_) {
            english_.emplace(entry.key, entry.text);
        }
    }

    json build(const json& data) const {
        json document = resolve_references(data);
        auto text = document.find("Text");
        // If "Text" was given as a lone catalog reference, it has become a string by now and is
        // rejected here too.
        if (text == document.end() || !text->is_object()) {
            throw std::runtime_error("document data: \"Text\" must be an object of languages");
        }
        *text = build_texts(*text);
        return document;
    }

private:
    const std::string& english_text(const std::string& key) const {
        const auto found = english_.find(key);
        if (found == english_.end()) {
            throw std::runtime_error("document data: key not in the catalog: " + key);
        }
        return found->second;
    }

    json resolve_references(const json& value) const {
        if (value.is_object()) {
            // An object with other members beside the reference is copied as ordinary data, so the
            // reference in it is not replaced.
            if (value.size() == 1 && value.contains(catalog_reference)) {
                return english_text(value[catalog_reference].get<std::string>());
            }
            json resolved = json::object();
            for (auto member = value.begin(); member != value.end(); ++member) {
                resolved[member.key()] = resolve_references(member.value());
            }
            return resolved;
        }
        if (value.is_array()) {
            json resolved = json::array();
            for (const auto& element : value) {
                resolved.push_back(resolve_references(element));
            }
            return resolved;
        }
        return value;
    }

    json build_texts(const json& languages) const {
        json texts = json::object();
        for (auto language = languages.begin(); language != languages.end(); ++language) {
            const auto source = language.value().get<std::string>();
            // The word "catalog" is taken for the built-in English, so a file named catalog.tsv is
            // not read through here; "german" would read german.tsv in the text directory.
            json translation = source == english_source ? english_translation() : file_translation(source);
            texts[language.key()] = json{{"Translation", std::move(translation)}};
        }
        return texts;
    }

    json english_translation() const {
        json translation = json::object();
        for (const auto& entry : catalog_) {
            translation[entry.key] = json{{"Display", entry.text}};
        }
        return translation;
    }

    json file_translation(const std::string& name) const {
        const auto path = (text_directory_ / (name + ".tsv")).string();
        std::map<std::string, std::string> texts;
        for (auto& entry : read_translations(path)) {
            if (!english_.contains(entry.key)) {
                throw std::runtime_error(path + ": key not in the catalog: " + entry.key);
            }
            texts.emplace(std::move(entry.key), std::move(entry.text));
        }
        // Catalog order, whatever the order of the file.
        json translation = json::object();
        // A catalog key the file leaves out gets no entry, so a partial translation yields a
        // shorter table instead of an error.
        for (const auto& entry : catalog_) {
            if (const auto found = texts.find(entry.key); found != texts.end()) {
                translation[entry.key] = json{{"Display", found->second}};
            }
        }
        return translation;
    }

    // Held by reference, so the catalog must outlive the builder; build_document uses the builder
    // as a temporary within one call.
    const std::vector<catalog_entry>& catalog_;
    std::filesystem::path text_directory_;
    // For key lookup only: a map sorts by key, so the methods that need catalog order walk
    // catalog_ instead.
    std::map<std::string, std::string> english_;
};

}  // namespace

json build_document(const json& data, const std::vector<catalog_entry>& catalog,
                    const std::filesystem::path& text_directory) {
    return document_builder(catalog, text_directory).build(data);
}

}  // namespace tarvolin::monitoring_modules::module_information_generator
