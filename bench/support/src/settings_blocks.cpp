/*
 * Builds settings text by taking the harness's default block for a kind, writing the connection,
 * logging and entry settings into it, and serialising the result.
 */
#include <bench_support/settings_blocks.hpp>

#include <module_harness/settings_block.hpp>

namespace tarvolin::monitoring_modules::bench_support {

namespace keys = module_harness::setting_keys;

std::string settings_block_for(const std::string& kind, const std::map<std::string, std::string>& entry_settings,
                               bool logging, const connection& to) {
    auto block = module_harness::default_block(kind);
    block.set(keys::protocol, "http")
        .set(keys::port, std::to_string(to.port))
        .set(keys::user, to.user)
        .set_secret(keys::password, to.password)
        .set(keys::logging, logging ? "enabled" : "disabled");
    // Applied last, so an entry wins over the values above: one for the port key replaces the
    // connection's port.
    for (const auto& [key, value] : entry_settings) {
        block.set(key, value);
    }
    return block.serialize();
}

std::string metascan_of(const std::string& sensor_kind) {
    return module_harness::kind_base(sensor_kind) + "_metascan";
}

}  // namespace tarvolin::monitoring_modules::bench_support
