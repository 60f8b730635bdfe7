#include <module_harness/message_recorder.hpp>

#include <module_harness/exceptions.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace tarvolin::monitoring_modules::module_harness {

namespace {

constexpr std::size_t callback_slots = 16;

// Slot table: which recorder each pooled callback feeds. The lock is held while a message is
// recorded, so a recorder cannot go away in the middle of a callback call.
std::mutex& slots_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::array<message_recorder*, callback_slots>& slot_owners() {
    static std::array<message_recorder*, callback_slots> owners{};
    return owners;
}

std::atomic<std::size_t>& stray_count() {
    static std::atomic<std::size_t> count{0};
    return count;
}

// The slot mutex stays locked until the listener has returned, so calls through pooled callbacks
// run one at a time across all recorders. It is not recursive: a listener that creates or destroys
// a recorder would lock it twice.
void route(std::size_t slot, std::uint64_t module_id, const void* data, unsigned size) {
    std::lock_guard lock(slots_mutex());
    message_recorder* owner = slot_owners()[slot];
    if (owner == nullptr) {
        ++stray_count();
        return;
    }
    owner->record(module_id, data, size);
}

template <std::size_t Slot>
void pooled_callback(std::uint64_t module_id, void* data, unsigned size) {
    route(Slot, module_id, data, size);
}

template <std::size_t... Slots>
constexpr std::array<host_callback, sizeof...(Slots)> make_pool(std::index_sequence<Slots...>) {
    return {&pooled_callback<Slots>...};
}

// The sequence 0 to 15 expands to pooled_callback<0> to pooled_callback<15>, so callback_pool[3]
// feeds the recorder in slot_owners()[3].
constexpr auto callback_pool = make_pool(std::make_index_sequence<callback_slots>{});

// Takes the lowest free slot: with 0 and 2 in use, the result is 1. A throw here leaves the table
// unchanged.
std::size_t acquire_slot(message_recorder* owner) {
    std::lock_guard lock(slots_mutex());
    auto& owners = slot_owners();
    const auto free = std::find(owners.begin(), owners.end(), nullptr);
    if (free == owners.end()) {
        throw exceptions::no_free_callback("every one of the harness callbacks is in use");
    }
    *free = owner;
    return static_cast<std::size_t>(free - owners.begin());
}

}  // namespace

std::string recorded_message::type() const {
    if (!json.is_object()) {
        return {};
    }
    const auto found = json.find("type");
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

// Members initialise in declaration order, so slot_ must stay declared before callback_, which
// uses it as an index.
message_recorder::message_recorder(retention keep)
    : retention_(keep), slot_(acquire_slot(this)), callback_(callback_pool[slot_]) {}

message_recorder::~message_recorder() {
    std::lock_guard lock(slots_mutex());
    slot_owners()[slot_] = nullptr;
}

void message_recorder::set_listener(listener on_message) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(on_message);
}

void message_recorder::set_filter(filter keep) {
    std::lock_guard lock(mutex_);
    filter_ = std::move(keep);
}

void message_recorder::record(std::uint64_t module_id, const void* data, unsigned size) {
    {
        std::lock_guard lock(mutex_);
        if (filter_ && data != nullptr && !filter_(std::string_view(static_cast<const char*>(data), size))) {
            return;
        }
    }
    recorded_message message;
    message.module_id = module_id;
    if (data != nullptr) {
        message.raw.assign(static_cast<const char*>(data), size);
    }
    // Invalid UTF-8 or any other syntax error leaves a discarded value, which tests can assert on.
    message.json = nlohmann::json::parse(message.raw, nullptr, false);
    listener notify;
    {
        std::lock_guard lock(mutex_);
        if (retention_ == retention::every_message) {
            messages_.push_back(message);
        }
        notify = listener_;
    }
    if (notify) {
        notify(message);
    }
}

std::vector<recorded_message> message_recorder::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::size_t message_recorder::size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

// Messages without a string "type", including those that are not JSON, match the empty type.
std::vector<recorded_message> message_recorder::of_type(std::string_view type) const {
    std::vector<recorded_message> found;
    std::lock_guard lock(mutex_);
    std::copy_if(messages_.begin(), messages_.end(), std::back_inserter(found),
                 [type](const recorded_message& message) { return message.type() == type; });
    return found;
}

std::optional<recorded_message> message_recorder::first_of_type(std::string_view type) const {
    std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(messages_.begin(), messages_.end(),
                     [type](const recorded_message& message) { return message.type() == type; });
    if (found == messages_.end()) {
        return std::nullopt;
    }
    return *found;
}

std::size_t message_recorder::count_of_type(std::string_view type) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(messages_.begin(), messages_.end(),
                      [type](const recorded_message& message) { return message.type() == type; }));
}

std::vector<std::string> message_recorder::log_texts() const {
    std::vector<std::string> texts;
    // of_type() locks and returns copies, so no lock is held here. A missing or non-string "text"
    // yields an empty entry, keeping one entry per log message.
    for (const auto& message : of_type("log")) {
        const auto text = message.json.find("text");
        texts.push_back(text != message.json.end() && text->is_string() ? text->get<std::string>()
                                                                        : std::string{});
    }
    return texts;
}

// Reading and emptying under one lock loses no message; messages() followed by clear() could drop
// one that arrives in between.
std::vector<recorded_message> message_recorder::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
}

void message_recorder::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

std::size_t message_recorder::stray_messages() {
    return stray_count();
}

}  // namespace tarvolin::monitoring_modules::module_harness
