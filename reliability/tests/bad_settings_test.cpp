// Bad settings blocks for CreateSensorInstance, ExecuteMetaScan and ExecuteCheck. Through the
// exports each is refused with 2 before any work: nothing is created, nothing is requested from
// the server, and nothing is sent but the call's begin line (and the block's JSON view once the
// block could be read). In-process, behind the same adapter, the refusal is a catalog error
// that says what was wrong.
#include <redfish_module/zori_module_redfish.hpp>

#include <libi18n/i18n_exception.hpp>
#include <libzorihelper/module/module_instance_adapter.hpp>
#include <reliability/module_under_test.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {
namespace {

namespace keys = module_harness::setting_keys;
using module_harness::settings_block;
using nlohmann::json;

enum class operation { create, metascan, check };
// Both the default set of operations for a bad block and the full list in the table are taken from
// here.
constexpr std::array<operation, 3> operations{operation::create, operation::metascan, operation::check};

// These names are compared with the begin line that the module logs, so they must match its
// wording exactly.
std::string name_of(operation op) {
    return op == operation::create ? "create_sensor_instance"
           : op == operation::metascan ? "execute_meta_scan"
                                        : "execute_check";
}

// The kind that is right for each operation, so that the good block fails for nothing but the
// fault put into it.
std::string kind_of(operation op) {
    return op == operation::create ? "system_health_sensor"
           : op == operation::metascan ? "system_health_metascan"
                                        : "redfish_check";
}

// The bytes of a call: a null pointer stands for itself.
struct block_bytes {
    std::optional<std::string> bytes;
    // Kept apart from the text, so that a case can pass a length that disagrees with it, such as 0
    // or 40 for a longer block.
    unsigned size;

    // The size is read before the move: the braces are evaluated from left to right, so
    // text.size() after std::move(text) would read a moved-from string.
    static block_bytes of(std::string text) {
        const auto size = static_cast<unsigned>(text.size());
        return {std::move(text), size};
    }
    // The pointer leads into this object, which must outlive the call it is passed to. An empty
    // text still gives a pointer that is not null; only nullopt gives null.
    const void* data() const { return bytes ? bytes->data() : nullptr; }
};

// One row of the table that both tests walk: how to spoil a good block, which operations it is
// tried on, and what the refusal has to say. The first test uses the name, the maker and the
// operations; the second also checks the key and the texts.
struct bad_block {
    std::string name;
    // Turns the good block of an operation into the bad one.
    std::function<block_bytes(settings_block)> make;
    // The catalog key of the refusal; empty where the refusal is documented as no catalog error.
    std::string key;
    // The word that says what was wrong: the setting's key, the bad value, the fault.
    std::string names;
    // A row that names no operations is tried on all three. One that is a fault for some
    // operations only has to list them, or the others would be expected to refuse it too.
    std::vector<operation> applies_to{operations.begin(), operations.end()};
    // A text of the block that the refusal must not quote (a secret, or what stands for one).
    std::string never_quoted{};
};

block_bytes serialized(const settings_block& block) {
    return block_bytes::of(block.serialize());
}

// The returned function outlives this call, so it captures copies of the key and the value and not
// references to the parameters.
std::function<block_bytes(settings_block)> setting(const std::string& key, const std::string& value) {
    return [=](settings_block block) { return serialized(block.set(key, value)); };
}

// Differs from setting() only in going through set_secret(); the credential rows need both, as a
// user is a plain setting and a password a secret.
std::function<block_bytes(settings_block)> secret(const std::string& key, const std::string& value) {
    return [=](settings_block block) {
        return serialized(block.set_secret(key, value));
    };
}

std::function<block_bytes(settings_block)> without(const std::string& key) {
    return [=](settings_block block) { return serialized(block.erase(key)); };
}

// The block's JSON text edited as text.
std::function<block_bytes(settings_block)> text(const std::function<std::string(std::string)>& edit) {
    // The size is taken from the edited text, so these rows test the content and never a wrong
    // length.
    return [=](settings_block block) { return block_bytes::of(edit(block.serialize())); };
}

std::function<block_bytes(settings_block)> json_member(const std::string& name, json value) {
    return [=](settings_block block) {
        // Changes a copy of the document at its top level: a new name adds a member, an existing
        // one such as "settings" is replaced as a whole.
        auto document = block.json();
        document[name] = value;
        return block_bytes::of(document.dump());
    };
}

// Builds the table anew for each caller, including several strings of 10 MB that the makers hold
// for as long as the table lives.
std::vector<bad_block> bad_blocks() {
    const std::string deserialization = "libzorihelper.error.message_deserialization_failed";
    const std::string not_available = "libzorihelper.error.setting_not_available";
    const std::string selection = "libzorihelper.error.setting_selection_parse_error";
    const std::string invalid = "libzorihelper.error.setting_invalid";
    const std::string too_long = "libzorihelper.error.string_too_long";
    const std::string path_key = module_harness::metascan_key("system_health_sensor", "path");
    const std::vector<operation> all{operations.begin(), operations.end()};
    // Far beyond any credential: 10 MB, whose Basic token libcurl could not send.
    const auto huge = [](char c) {
        // Each credential row repeats a letter of its own, and 64 of them in a row serve as the
        // text that must not be quoted. A refusal that showed just the beginning of the value
        // would still be caught.
        return std::string(10'000'000, c);
    };
    const auto replace_first = [](std::string from, std::string to) {
        // The text must occur in the block: find() would otherwise return npos and replace() throw
        // std::out_of_range. A row whose target has vanished therefore fails the test and does not
        // send an unspoiled block.
        return [=](std::string block) { return block.replace(block.find(from), from.size(), to); };
    };
    // Each row holds one fault and the words that prove it was the one found. The ports show the
    // choice of key: 0 lies below the minimum, 65536 above the maximum, and 443x is no number at
    // all, so the three expect different keys. The nested arrays are never closed, yet the row
    // expects the depth to be named and not the missing end. The password of 1025 bytes is one
    // beyond the limit of 1024.
    return {
        // The block itself.
        {"a null pointer",
         [](settings_block) {
             // The size is not 0, so that this row tests the null pointer and the next one the
             // size.
             return block_bytes{std::nullopt, 100};
         },
         deserialization, "settings block"},
        {"size 0",
         [](settings_block b) {
             // The text itself is good; only the size is wrong.
             return block_bytes{b.serialize(), 0};
         },
         deserialization, "settings block"},
        {"a size short of the text",
         [](settings_block b) {
             // The pointer leads to the whole text, but only its first 40 bytes belong to the
             // block, which cuts the JSON off.
             return block_bytes{b.serialize(), 40};
         },
         deserialization, "settings block"},
        {"a NUL byte", text([](std::string b) { return b.insert(b.size() - 1, std::string(1, '\0')); }),
         deserialization, "settings block"},
        {"not JSON", text([](std::string b) { return b.substr(0, b.size() / 2); }), deserialization, "settings block"},
        {"bytes after the object", text([](std::string b) { return b + "{}"; }), deserialization, "settings block"},
        {"text that is not UTF-8",
         [=](settings_block b) {
             // The bytes are put in after serialising, so the JSON writer never meets them; the
             // marker gives replace_first a target. They are no UTF-8 because c3 needs a
             // continuation byte, which 28 is not, and ff never occurs in it.
             return block_bytes::of(replace_first("@user@", "\xc3\x28\xff")(b.set(keys::user, "@user@").serialize()));
         },
         deserialization, "settings block"},
        {"an array", text([](std::string b) { return "[" + b + "]"; }), deserialization, "settings block"},
        {"arrays nested 100,000 deep",
         text([](std::string b) { return b.insert(b.size() - 1, ",\"persistent\":" + std::string(100000, '[')); }),
         deserialization, "nested deeper than 64 levels"},
        {"no kind", text(replace_first("\"kind\"", "\"kinds\"")), deserialization, "settings block"},
        {"an unknown member", json_member("extra", json::object()), deserialization, "settings block"},
        {"a setting that is no text", json_member("settings", json{{"host", 1}}), deserialization, "settings block"},
        {"a member twice", text(replace_first("{\"", "{\"kind\":\"redfish_check\",\"")), deserialization,
         "settings block"},
        {"a key among settings and secrets", text(replace_first("\"secrets\":{", "\"secrets\":{\"host\":\"x\",")),
         deserialization, "settings block"},
        {"channels that are no list",
         json_member("channels", json{{"id", 1}}),
         deserialization,
         "settings block",
         {operation::create}},
        // What it asks for.
        {"an unknown kind", [](settings_block b) { return serialized(b.set_kind("no_such_sensor")); },
         "libzorihelper.error.sensor_registry", "no_such_sensor"},
        {"a meta-scan created as a sensor",
         [](settings_block b) { return serialized(b.set_kind("system_health_metascan")); },
         "libzorihelper.error.sensor_registry",
         "system_health_metascan",
         {operation::create}},
        {"a sensor run as a meta-scan",
         [](settings_block b) { return serialized(b.set_kind("system_health_sensor")); },
         "libzorihelper.error.sensor_registry",
         "system_health_sensor",
         {operation::metascan, operation::check}},
        // Its settings.
        {"no host", without(keys::host), not_available, keys::host},
        {"no password", without(keys::password), not_available, keys::password},
        {"the password among the plain settings", setting(keys::password, "pw"), not_available, keys::password},
        {"no proxy port", without(keys::proxy_port), not_available, keys::proxy_port},
        {"no path of the sensor's system", without(path_key), not_available, path_key, {operation::create}},
        {"protocol HTTPS", setting(keys::protocol, "HTTPS"), selection, "HTTPS"},
        {"logging maybe", setting(keys::logging, "maybe"), selection, "maybe"},
        {"port 0", setting(keys::port, "0"), "libzorihelper.error.setting_invalid_less_min", "0"},
        {"port 65536", setting(keys::port, "65536"), "libzorihelper.error.setting_invalid_bigger_max", "65536"},
        {"port 443x", setting(keys::port, "443x"), "libzorihelper.error.setting_invalid", "443x"},
        {"port 99999999999999999999", setting(keys::port, "99999999999999999999"),
         "libzorihelper.error.setting_invalid", "99999999999999999999"},
        {"proxy port 70000", setting(keys::proxy_port, "70000"), "libzorihelper.error.setting_invalid_bigger_max",
         "70000"},
        {"timeout -1", setting(keys::timeout, "-1"), "libzorihelper.error.setting_invalid_less_min", "-1"},
        {"interval 0", setting(keys::interval, "0"), "libzorihelper.error.setting_invalid_less_min", "0"},
        {"ipversion IPv5", setting(keys::ipversion, "IPv5"), selection, "IPv5"},
        // The proxy host is a host name or address: the proxy is always an HTTP proxy, and its
        // port and credentials are settings of their own.
        {"a proxy host with a scheme", setting(keys::proxy_host, "socks5h://127.0.0.1"), invalid, keys::proxy_host},
        {"a proxy host with a port", setting(keys::proxy_host, "127.0.0.1:3128"), invalid, keys::proxy_host},
        {"a proxy address in brackets with a port", setting(keys::proxy_host, "[::1]:3128"), invalid, keys::proxy_host},
        {"a proxy host with user information", setting(keys::proxy_host, "proxy-user:Hid3InHost@127.0.0.1"), invalid,
         keys::proxy_host, all, "Hid3InHost"},
        {"a proxy host with a path", setting(keys::proxy_host, "127.0.0.1/proxy"), invalid, keys::proxy_host},
        {"a proxy host with a blank", setting(keys::proxy_host, "proxy host"), invalid, keys::proxy_host},
        {"a proxy address in brackets that is none", setting(keys::proxy_host, "[proxy]"), invalid, keys::proxy_host},
        {"a host with user information", setting(keys::host, "evil.example@127.0.0.1"), invalid,
         "Setting value host is invalid"},
        // Credentials beyond the limit, named with the limit and never quoted.
        {"a user of 10 MB", setting(keys::user, huge('u')), too_long, keys::user, all, huge('u').substr(0, 64)},
        {"a password of 10 MB", secret(keys::password, huge('p')), too_long, keys::password, all,
         huge('p').substr(0, 64)},
        {"a proxy user of 10 MB", setting(keys::proxy_user, huge('v')), too_long, keys::proxy_user, all,
         huge('v').substr(0, 64)},
        {"a proxy password of 10 MB", secret(keys::proxy_password, huge('q')), too_long, keys::proxy_password, all,
         huge('q').substr(0, 64)},
        {"a password one byte beyond the limit", secret(keys::password, std::string(1025, 'p')), too_long,
         "allowed length of 1024"},
        // A port or time-out without a value fails as std::bad_optional_access, as documented.
        {"an empty port", setting(keys::port, ""), "", ""},
        {"an empty timeout", setting(keys::timeout, ""), "", ""},
    };
}

// Passes pointer and size separately to the export, so that a null pointer or a wrong size arrives
// unchanged. The id serves as sensor or check id, and the request id of a meta-scan is fixed at 1.
int call(const module_harness::module_library& library, operation op, int id, const block_bytes& block) {
    switch (op) {
        case operation::create:
            return library.create_sensor_instance(id, block.data(), block.size);
        case operation::metascan:
            return library.execute_meta_scan(id, 1, block.data(), block.size);
        case operation::check:
            return library.execute_check(id, block.data(), block.size);
    }
    // Differs from the expected 2, so an operation without a case would fail the test.
    return -1;
}

// Sends all rows through the exports of one loaded module, so a refusal that left something behind
// could also show in a later row.
TEST(bad_settings, each_block_is_refused_with_2_before_any_work) {
    module_under_test module;
    int id = 1;
    for (const auto& bad : bad_blocks()) {
        for (const auto op : bad.applies_to) {
            SCOPED_TRACE(bad.name + ", " + name_of(op));
            const auto block = bad.make(module.block(kind_of(op)));
            // A fresh id for each call, starting at 2, so that no call meets an id used by an
            // earlier row.
            ++id;
            // The block is made before this, so the record and the server's log cover the refused
            // call alone.
            const auto record = module.call([&](const auto& library) { return call(library, op, id, block); });
            EXPECT_EQ(record.returned, 2);
            // Has to come before the creation further down, whose meta-scan makes requests of its
            // own and clears the log.
            EXPECT_TRUE(module.server().requested_paths().empty());
            const auto lines = record.log_texts();
            // Equal counts mean that each message is a log line, so no result was sent along with
            // the refusal.
            EXPECT_EQ(record.of_type("log").size(), record.messages.size()) << "only log lines";
            // Fatal, unlike the other checks, because front() on an empty vector is undefined.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), "### Begin " + name_of(op) + " ###");
            EXPECT_LE(lines.size(), 2U);
            if (lines.size() == 2) {
                // rfind with position 0 looks at the start only, so the comparison with 0 means
                // "begins with".
                EXPECT_EQ(lines[1].rfind("{\"kind\":", 0), 0U) << "only the block's JSON view: " << lines[1];
            }
            // The other two operations set up nothing under an id, so there is nothing to probe
            // for them.
            if (op == operation::create) {
                // Nothing stands under the id: a good block creates the sensor there.
                EXPECT_EQ(module.create(id, module.sensor_block(family::system_health)).returned, 0);
                // Removes the probe's sensor again, so that the next row starts with none.
                EXPECT_EQ(module.destroy(id).returned, 0);
            }
        }
    }
}

// Calls the adapter directly, where the exception behind a refusal can be caught and read; the
// export would give just the number 2. Each row must end in a catalog error with its key and words
// or, where its key is empty, in std::bad_optional_access.
TEST(bad_settings, each_refusal_in_process_is_a_catalog_error_that_names_the_fault) {
    // Declared before the adapter and so destroyed after it, because the module inside the adapter
    // holds its callback.
    module_harness::message_recorder recorder;
    libzorihelper::module::module_instance_adapter adapter(std::make_unique<ZoriModuleRedfish>(1, recorder.callback()));
    module_under_test module;  // for the blocks only
    std::size_t refused = 0;
    for (const auto& bad : bad_blocks()) {
        for (const auto op : bad.applies_to) {
            SCOPED_TRACE(bad.name + ", " + name_of(op));
            const auto block = bad.make(module.block(kind_of(op)));
            try {
                switch (op) {
                    case operation::create:
                        // The id can stay the same throughout, since no call is expected to create
                        // anything.
                        adapter.create_sensor_instance(2, block.data(), block.size);
                        break;
                    case operation::metascan:
                        adapter.execute_meta_scan(2, 1, block.data(), block.size);
                        break;
                    case operation::check:
                        adapter.execute_check(2, block.data(), block.size);
                        break;
                }
                // Reached only when the call did not throw. The failure is not fatal, so the
                // remaining rows still run.
                ADD_FAILURE() << "accepted";
            } catch (const libi18n::i18n_exception& refusal) {
                ++refused;
                const auto message = refusal.i18n_what();
                // The bracket after the key makes the match exact: without it, setting_invalid
                // would also accept setting_invalid_less_min and setting_invalid_bigger_max.
                EXPECT_EQ(message.transport_form.rfind("#:" + bad.key + "[", 0), 0U) << message.transport_form;
                // The key alone does not say which setting was at fault; a missing host and a
                // missing password share one, and this text tells them apart.
                EXPECT_NE(message.english_text.find(bad.names), std::string::npos) << message.english_text;
                EXPECT_EQ(message.english_text.find("{\"kind\""), std::string::npos) << "no bytes of the block";
                // Rows without such a text are skipped, because find("") returns 0 and the check
                // would fail. Both forms are searched, as the transport form could carry a value
                // that the English text leaves out.
                if (!bad.never_quoted.empty()) {
                    EXPECT_EQ(message.english_text.find(bad.never_quoted), std::string::npos) << "quoted";
                    EXPECT_EQ(message.transport_form.find(bad.never_quoted), std::string::npos) << "quoted";
                }
            } catch (const std::bad_optional_access&) {
                // This handler has to stand before the one for std::exception, its base class,
                // which would otherwise take these refusals as failures. A row that has a key
                // fails here.
                ++refused;
                EXPECT_EQ(bad.key, "") << "not a catalog error";
            } catch (const std::exception& other) {
                ADD_FAILURE() << "refused with " << other.what();
            }
        }
    }
    // Guards against a loop that hardly ran, as with an empty table, which would pass without a
    // single check. The rows above make 137 calls: 44 of them run on three operations, three on
    // one and one on two.
    EXPECT_GT(refused, 90U);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
