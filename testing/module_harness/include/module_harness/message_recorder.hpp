#pragma once

#include <module_harness/module_library.hpp>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::module_harness {

// One callback call as the module made it.
struct recorded_message {
    std::uint64_t module_id = 0;
    std::string raw;      // the bytes exactly as given, copied during the call
    nlohmann::json json;  // parsed raw; a discarded value when raw is not a JSON text

    bool is_json() const { return !json.is_discarded(); }
    // The "type" member, or "" when there is none.
    std::string type() const;
};

// Records every message the module sends through its host callback. Each live recorder owns a
// callback function of its own (a small fixed pool), so a test can tell which callback a module
// used, not only which module id it passed. Safe to call from any thread.
class message_recorder final {
public:
    using listener = std::function<void(const recorded_message&)>;

    // What a recorder stores. A host that runs for long only shows each message to its listener:
    // kept messages would grow with every scan.
    enum class retention { every_message, none };

    // Throws exceptions::no_free_callback when every callback of the pool is taken.
    explicit message_recorder(retention keep = retention::every_message);
    ~message_recorder();
    message_recorder(const message_recorder&) = delete;
    message_recorder& operator=(const message_recorder&) = delete;

    // The function to hand to InitializeModule; it records into this recorder only.
    host_callback callback() const noexcept { return callback_; }

    // Called after each message is stored, on the thread of the callback call. It must not create
    // or destroy recorders, nor call into the module.
    void set_listener(listener on_message);
    // Messages whose bytes the filter refuses are neither copied nor parsed, stored nor shown to
    // the listener: for tests that measure the module's memory while it sends large log lines.
    using filter = std::function<bool(std::string_view raw)>;
    void set_filter(filter keep);

    // What is stored; always empty with retention::none.
    std::vector<recorded_message> messages() const;
    std::size_t size() const;
    std::vector<recorded_message> of_type(std::string_view type) const;
    std::optional<recorded_message> first_of_type(std::string_view type) const;
    std::size_t count_of_type(std::string_view type) const;
    // The "text" of every "log" message, in order.
    std::vector<std::string> log_texts() const;
    // Returns what was recorded so far and forgets it.
    std::vector<recorded_message> take();
    void clear();

    // Messages that reached a callback whose recorder no longer exists (a module keeping a stale
    // callback), counted over the whole process.
    static std::size_t stray_messages();

    // Records one message as the callback would; for tests of the recorder itself.
    void record(std::uint64_t module_id, const void* data, unsigned size);

private:
    retention retention_;  // set before the slot makes this recorder reachable
    std::size_t slot_;
    host_callback callback_;
    mutable std::mutex mutex_;
    std::vector<recorded_message> messages_;
    listener listener_;
    filter filter_;
};

}  // namespace tarvolin::monitoring_modules::module_harness
