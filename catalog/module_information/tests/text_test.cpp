/*
 * Checks the texts of all nine languages in the parsed document against the catalog, which
 * supplies both the English wording and the key order. Some tests compare the structure: which
 * languages and keys there are, and in what order. The others mostly go through for_each_text,
 * which hands each text to a check with its language and key, and compare placeholders, markup,
 * names and blanks with the English text or with fixed rules.
 */
#include "document_under_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace tarvolin::monitoring_modules::redfish::testing {
namespace {

using names = std::vector<std::string>;

// The order matters: it is compared with the order of the members of "Text".
const names all_languages{"Russian", "Brazilian", "Dutch", "Japanese", "French", "Spanish", "English", "German",
                          "SimplifiedChinese"};
const names translated_languages{"Russian", "Brazilian", "Dutch", "Japanese", "French", "Spanish", "German",
                                 "SimplifiedChinese"};

const json& translation(const std::string& language) {
    return document()["Text"][language]["Translation"];
}

// The key must exist in that language, because operator[] on a const JSON object neither inserts
// nor reports a missing member.
std::string text_of(const std::string& language, const std::string& key) {
    return translation(language)[key]["Display"].get<std::string>();
}

// A translated key that the catalog lacks makes at() throw, which fails the running test.
const std::string& english_text(const std::string& key) {
    return catalog_texts().at(key);
}

bool starts_with_any(const std::string& key, std::initializer_list<const char*> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&key](const char* prefix) { return key.starts_with(prefix); });
}

// The keys a language carries, in catalog order: the shared proxy section, the HTTP status names
// and the lookup values are English only; the framework's errors are English, German and Spanish.
names expected_keys(const std::string& language) {
    names keys;
    for (const auto& entry : catalog()) {
        const bool english_only = starts_with_any(entry.key, {"httpproxy.", "httpproxygroup.", "lookup."});
        const bool framework = entry.key.starts_with("libzorihelper.");
        const bool carried = language == "English" ||
            (!english_only && (!framework || language == "German" || language == "Spanish"));
        if (carried) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

// Sorting drops the order, so a translation may move its arguments, but repeats are kept: "%1:s in
// %0:s" gives {"%0:s", "%1:s"}, and using "%0:s" twice gives two elements.
names placeholders(const std::string& text) {
    static const std::regex placeholder("%[0-9]+:s");
    names found(std::sregex_token_iterator(text.begin(), text.end(), placeholder), std::sregex_token_iterator());
    std::sort(found.begin(), found.end());
    return found;
}

// Counts byte sequences without overlap, so multi-byte marks work too; an empty search string
// would loop forever.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

template <typename Check>
void for_each_text(Check check) {
    for (const auto& language : all_languages) {
        const json& keys = translation(language);
        // Iterators are used because a range-based for over a JSON object yields the values
        // without their keys. An ASSERT or return inside the check leaves only that call, and the
        // walk goes on with the next text.
        for (auto entry = keys.begin(); entry != keys.end(); ++entry) {
            SCOPED_TRACE(language + " " + entry.key());
            check(language, entry.key(), entry.value()["Display"].get<std::string>());
        }
    }
}

TEST(module_information_text, languages_stand_in_order_each_with_one_translation_of_display_texts) {
    EXPECT_EQ(member_names(document()["Text"]), all_languages);
    for (const auto& language : all_languages) {
        SCOPED_TRACE(language);
        // Comparing the whole list of names also refuses any extra member beside "Translation",
        // and below beside "Display".
        EXPECT_EQ(member_names(document()["Text"][language]), names{"Translation"});
        for (const auto& entry : translation(language)) {
            EXPECT_EQ(member_names(entry), names{"Display"});
            EXPECT_TRUE(entry["Display"].is_string());
        }
    }
}

TEST(module_information_text, english_is_the_catalog_in_catalog_order) {
    const json& english = translation("English");
    ASSERT_EQ(english.size(), 240U);
    // Both size checks are assertions because the loop below moves two iterators in step, and a
    // shorter English object would be read past its end.
    ASSERT_EQ(english.size(), catalog().size());
    auto entry = english.begin();
    for (const auto& catalog_entry : catalog()) {
        EXPECT_EQ(entry.key(), catalog_entry.key);
        EXPECT_EQ(entry.value()["Display"], catalog_entry.text) << catalog_entry.key;
        ++entry;
    }
}

TEST(module_information_text, each_language_carries_exactly_its_keys_in_english_order) {
    // The translations lack the 84 keys that are English only, 240 - 84 = 156. All but German and
    // Spanish also lack the 33 framework errors, 156 - 33 = 123.
    const std::map<std::string, std::size_t> sizes{{"German", 156}, {"Spanish", 156}, {"English", 240}};
    for (const auto& language : all_languages) {
        SCOPED_TRACE(language);
        const auto size = sizes.contains(language) ? sizes.at(language) : 123U;
        EXPECT_EQ(translation(language).size(), size);
        EXPECT_EQ(member_names(translation(language)), expected_keys(language));
    }
    // These probes name single keys and do not use expected_keys, so they also guard the rule
    // written there.
    for (const auto& language : translated_languages) {
        SCOPED_TRACE(language);
        EXPECT_FALSE(translation(language).contains("httpproxy.display"));
        EXPECT_FALSE(translation(language).contains("lookup.lookup_powerstate.-1"));
        const bool framework = language == "German" || language == "Spanish";
        EXPECT_EQ(translation(language).contains("libzorihelper.error.setting_not_available"), framework);
    }
}

TEST(module_information_text, every_text_holds_the_placeholders_of_its_english_text) {
    for_each_text([](const std::string&, const std::string& key, const std::string& text) {
        EXPECT_EQ(placeholders(text), placeholders(english_text(key)));
        // No "%" other than those of the placeholders.
        EXPECT_EQ(count(text, "%"), placeholders(text).size());
    });
}

TEST(module_information_text, japanese_and_chinese_name_the_second_argument_first_where_their_grammar_needs_it) {
    for (const auto& language : {"Japanese", "SimplifiedChinese"}) {
        for (const auto& key : {"error.drive_failed", "error.service_not_found_in",
                                "metascan.adding_volumes_from_system", "metascan.getting_system_info"}) {
            SCOPED_TRACE(std::string(language) + " " + key);
            const auto text = text_of(language, key);
            // A text without "%1:s" fails here, as npos is the largest position; that "%0:s" is
            // present is left to the placeholder test.
            EXPECT_LT(text.find("%1:s"), text.find("%0:s"));
        }
    }
}

TEST(module_information_text, only_the_port_help_uses_markup_and_every_language_keeps_its_tags) {
    // Only lower-case names in brackets count as tags, with an optional slash after the opening
    // bracket.
    const std::regex tag(R"(\[/?[a-z]+\])");
    for_each_text([&tag](const std::string&, const std::string& key, const std::string& text) {
        if (key != "connection_group.port.help") {
            EXPECT_FALSE(std::regex_search(text, tag)) << text;
            return;
        }
        EXPECT_EQ(count(text, "[i]"), 3U);
        EXPECT_EQ(count(text, "[/i]"), 3U);
        EXPECT_EQ(count(text, "[br]"), 2U);
        EXPECT_EQ(count(text, "[b]"), 1U);
        EXPECT_EQ(count(text, "[/b]"), 1U);
        // The counts above add up to 3 + 3 + 2 + 1 + 1 = 10, so an additional tag of another name,
        // such as [u], would give 11 and fail.
        const auto all_tags = std::distance(std::sregex_iterator(text.begin(), text.end(), tag), std::sregex_iterator());
        EXPECT_EQ(all_tags, 10);
    });
}

TEST(module_information_text, product_and_maker_names_and_folder_backslashes_are_kept) {
    for_each_text([](const std::string&, const std::string& key, const std::string& text) {
        const std::string& english = english_text(key);
        for (const auto& name : {"VOTH", "Tarvolin"}) {
            EXPECT_EQ(count(text, name), count(english, name)) << name;
        }
        EXPECT_EQ(count(text, "\\Logs\\sensors"), count(english, "\\Logs\\sensors"));
        // The total catches a backslash lost or added outside the folder path, which the line
        // above would not notice.
        EXPECT_EQ(count(text, "\\"), count(english, "\\"));
    });
}

TEST(module_information_text, french_and_chinese_use_their_own_quotation_marks) {
    const std::string nbsp = "\u00A0";
    for (const auto& language : {"French", "SimplifiedChinese"}) {
        for (const auto& entry : translation(language)) {
            // Only the straight double quote is refused here; the typographic marks of both
            // languages pass.
            EXPECT_EQ(entry["Display"].get<std::string>().find('"'), std::string::npos) << language << ": " << entry;
        }
    }
    // French guillemets hold a no-break space on their inner side; the apostrophe is typographic.
    for (const auto& entry : translation("French")) {
        const auto text = entry["Display"].get<std::string>();
        EXPECT_EQ(text.find('\''), std::string::npos) << text;
        // The longer string cannot occur more often than the mark alone, so equal counts mean that
        // a no-break space follows each opening mark.
        EXPECT_EQ(count(text, "«"), count(text, "«" + nbsp)) << text;
        EXPECT_EQ(count(text, "»"), count(text, nbsp + "»")) << text;
        EXPECT_EQ(count(text, "«"), count(text, "»")) << text;
    }
    EXPECT_EQ(text_of("French", "channel.drives_ok"), "Disques physiques «" + nbsp + "OK" + nbsp + "»");
    EXPECT_EQ(text_of("SimplifiedChinese", "libparser.error.empty_result"), "查询的字段“%0:s”为空。");
}

TEST(module_information_text, no_text_is_empty_or_framed_by_blanks) {
    // The no-break space takes two bytes in UTF-8 and the ideographic space three, hence the
    // different lengths; compare stops at the end of a shorter text.
    const auto is_blank_at = [](const std::string& text, std::size_t at) {
        return text[at] == ' ' || text.compare(at, 2, "\u00A0") == 0 || text.compare(at, 3, "\u3000") == 0;
    };
    for_each_text([&is_blank_at](const std::string&, const std::string&, const std::string& text) {
        // This must come first and end the check, because back() has no meaning on an empty
        // string.
        ASSERT_FALSE(text.empty());
        EXPECT_FALSE(is_blank_at(text, 0)) << text;
        EXPECT_FALSE(text.back() == ' ' || text.ends_with("\u00A0") || text.ends_with("\u3000")) << text;
    });
}

TEST(module_information_text, module_name_and_http_option_read_the_same_in_every_language) {
    for (const auto& language : all_languages) {
        EXPECT_EQ(text_of(language, "module.display"), "Redfish") << language;
        EXPECT_EQ(text_of(language, "connection_group.protocol.option.http"), "HTTP") << language;
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::redfish::testing
