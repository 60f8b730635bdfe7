#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>

#include <mutex>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::module {

// One lock per sensor id with calls in flight, so that calls for one sensor run one after the
// other while calls for other sensors go on. An id's lock goes when its last caller leaves.
class sensor_dispatcher::call_gate final {
    struct slot {
        std::mutex mutex;
        std::size_t callers = 0;
    };

public:
    // Holds the lock of one sensor id for its lifetime.
    class pass final {
    public:
        pass(call_gate& gate, int sensor_id) : gate(gate), sensor_id(sensor_id), entry(gate.enter(sensor_id)) {
            entry.mutex.lock();
        }
        pass(const pass&) = delete;
        pass& operator=(const pass&) = delete;
        ~pass() {
            entry.mutex.unlock();
            gate.leave(sensor_id);
        }

    private:
        call_gate& gate;
        int sensor_id;
        slot& entry;
    };

private:
    slot& enter(int sensor_id) {
        std::lock_guard lock(mutex);
        auto& entry = slots[sensor_id];
        if (!entry) {
            entry = std::make_unique<slot>();
        }
        ++entry->callers;
        return *entry;
    }

    void leave(int sensor_id) {
        std::lock_guard lock(mutex);
        const auto found = slots.find(sensor_id);
        if (--found->second->callers == 0) {
            slots.erase(found);
        }
    }

    std::mutex mutex;
    std::unordered_map<int, std::unique_ptr<slot>> slots;
};

namespace {

template <class Map>
const typename Map::mapped_type& registered(const Map& functions, const std::string& kind, const char* what) {
    const auto found = functions.find(kind);
    if (found == functions.end()) {
        throw utils::exceptions::sensor_registry_error(std::string("No ") + what + " is registered under \"" +
                                                       kind + "\".");
    }
    return found->second;
}

}  // namespace

sensor_dispatcher::sensor_dispatcher(std::shared_ptr<service_container> container)
    : container(std::move(container)), gate(std::make_unique<call_gate>()) {}

sensor_dispatcher::~sensor_dispatcher() = default;

int sensor_dispatcher::create_sensor_instance(int sensor_id, const settings::sensor_data_wrapper& wrapper) {
    const auto& create = registered(sensors, wrapper.get_kind(), "sensor kind");
    call_gate::pass pass(*gate, sensor_id);
    // Refused before the creator runs, so that a second sensor is never built (nor announces
    // its channels) for an id in use.
    if (stock.contains(sensor_id)) {
        throw utils::exceptions::sensor_already_registered(std::to_string(sensor_id));
    }
    create(container, sensor_id, wrapper);
    return 0;
}

int sensor_dispatcher::execute_sensor_scan(int sensor_id) {
    call_gate::pass pass(*gate, sensor_id);
    stock.get_sensor(sensor_id)->execute_sensor_scan();
    return 0;
}

int sensor_dispatcher::destroy_sensor_instance(int sensor_id) {
    call_gate::pass pass(*gate, sensor_id);
    // The sensor's destructor runs here, inside the call, unless a result still holds it.
    stock.remove_sensor(sensor_id).reset();
    return 0;
}

int sensor_dispatcher::execute_meta_scan(int sensor_id, unsigned request_id,
                                         const settings::sensor_data_wrapper& wrapper) {
    registered(metas, wrapper.get_kind(), "meta-scan")(container, sensor_id, request_id, wrapper);
    return 0;
}

int sensor_dispatcher::execute_check(int check_id, const settings::sensor_data_wrapper& wrapper) {
    registered(checks, wrapper.get_kind(), "check")(container, check_id, wrapper);
    return 0;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
