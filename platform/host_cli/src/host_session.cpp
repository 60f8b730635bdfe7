#include "host_session.hpp"

#include "block_checker.hpp"
#include "exit_codes.hpp"
#include "json_members.hpp"
#include "message_printer.hpp"
#include "result_status.hpp"

#include <module_harness/exceptions.hpp>
#include <module_harness/message_recorder.hpp>
#include <module_harness/module_library.hpp>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::host_cli {

namespace {

namespace harness = module_harness;

constexpr const char* module_file_name = "libredfish_module.so";

// The module given; else, for the program this build made, the module of the same build; else, for
// an installed program, the installed module, by its path from the program's folder (so that a
// tree installed under any prefix works and never reaches back into a build tree); else one lying
// beside the program.
std::optional<std::string> locate_module(const options& parsed) {
    // A path given by the user is returned without looking for the file; if it is wrong, loading
    // the library fails later and gives the reason.
    if (parsed.module_path) {
        return parsed.module_path;
    }
    std::error_code error;
    // On Linux this link leads to the running executable, whatever the working directory or the
    // way the program was started.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> candidates;
    // Compares the files themselves, not the spelling of their paths. If the built program does
    // not exist, the call returns false and sets error instead of throwing, and the installed
    // layout is tried.
    if (std::filesystem::equivalent(program, MODULE_HOST_BUILT_PROGRAM, error)) {
        candidates.emplace_back(MODULE_HOST_BUILT_MODULE);
    } else {
        candidates.push_back(program.parent_path() / MODULE_HOST_INSTALLED_MODULE);
    }
    candidates.push_back(program.parent_path() / module_file_name);
    for (const auto& candidate : candidates) {
        // A candidate that is missing or cannot be examined just yields false, so the search moves
        // on to the next one.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate.lexically_normal().string();
        }
    }
    return std::nullopt;
}

// The function is looked at before the number, because a failed InitializeModule gets the same
// explanation for every result. The name is copied into a string since comparing the bare pointers
// would compare addresses.
std::string explain(const char* function, int result) {
    const std::string name = function;
    if (name == "InitializeModule") {
        return " (a module is already initialised, or it could not be built)";
    }
    switch (result) {
    case 2:
        return " (the module refused the call; --log shows its log)";
    case 3:
        return " (the module is not initialised)";
    default:
        return "";
    }
}

// Seconds between scans: the block's "interval", as the module will read it.
long long scan_interval(const harness::settings_block& block) {
    const auto& root = block.json();
    const auto settings = root.find("settings");
    if (settings == root.end() || !settings->is_object()) {
        return 60;
    }
    const auto found = settings->find("interval");
    if (found == settings->end() || !found->is_string()) {
        return 60;
    }
    const std::string text = found->get<std::string>();
    long long seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be a number that is not negative: "30" gives 30 and "0" means no pause,
    // while "30s", "-5" and an empty text fall back to 60, as does a block without the setting.
    return error == std::errc{} && end == text.data() + text.size() && seconds >= 0 ? seconds : 60;
}

// What the run keeps of the module's messages: the few facts its commands decide on, never the
// messages themselves, so that a long run takes no more memory than a short one.
class message_sink final {
public:
    message_sink(message_printer& printer, int check_id) : printer_(printer), check_id_(check_id) {}

    void receive(const harness::recorded_message& message) {
        const std::string type = message.type();
        if (reading_document_) {
            if (type == "module_information") {
                document_ = string_of(message.json, "document");
            }
            return;
        }
        if (type == "module_information") {
            ++module_information_messages_;
        } else if (type == "check_result") {
            ++check_results_;
            const auto id = message.json.find("check_id");
            const auto success = message.json.find("success");
            check_succeeded_ = check_succeeded_ ||
                               (id != message.json.end() && *id == nlohmann::json(check_id_) &&
                                success != message.json.end() && *success == nlohmann::json(true));
        } else if (type == "meta_scan_result" || type == "sensor_scan_result") {
            ++results_;
            error_results_ += carries_error(message.json) ? 1 : 0;
        }
        printer_.print(message);
    }

    // The module-information document sent while `call` runs. The host asks for it for itself, so
    // nothing sent meanwhile is shown or counted.
    std::optional<std::string> read_document(const std::function<void()>& call) {
        document_.reset();
        reading_document_ = true;
        // Clears the flag even when call throws. If it stayed set, receive would swallow all later
        // messages.
        struct reset_at_exit {
            bool& flag;
            ~reset_at_exit() { flag = false; }
        } reset{reading_document_};
        call();
        // Hands the document over and leaves the member empty. The result is empty when no
        // document arrived before call returned.
        return std::exchange(document_, std::nullopt);
    }

    std::size_t module_information_messages() const { return module_information_messages_; }
    std::size_t check_results() const { return check_results_; }
    // Whether a check result of the run's check id reported success.
    bool check_succeeded() const { return check_succeeded_; }
    // Meta-scan and scan results, and those of them that carry an error.
    std::size_t results() const { return results_; }
    std::size_t error_results() const { return error_results_; }

private:
    message_printer& printer_;
    int check_id_;
    bool reading_document_ = false;
    std::optional<std::string> document_;
    std::size_t module_information_messages_ = 0;
    std::size_t check_results_ = 0;
    bool check_succeeded_ = false;
    std::size_t results_ = 0;
    std::size_t error_results_ = 0;
};

class session final {
public:
    session(const options& parsed, const harness::module_library& library, message_sink& sink,
            message_printer& printer, std::ostream& err)
        : parsed_(parsed), library_(library), sink_(sink), printer_(printer), err_(err) {}

    int info() {
        library_.get_module_information(parsed_.load_languages);
        // The outcome is judged by what arrived at the sink, not by a return value.
        if (sink_.module_information_messages() == 0) {
            err_ << "module_host: GetModuleInformation sent no module information\n";
            return exit_module_failure;
        }
        return exit_ok;
    }

    // The description the module gives of its settings, read for the host itself: it fills the
    // settings a block leaves out and says why a block was refused.
    void read_description() {
        const auto document =
            sink_.read_document([this] { library_.get_module_information(false); });
        description_ = nlohmann::json::parse(document.value_or(""), nullptr, false);
    }
    const nlohmann::json& description() const { return description_; }

    int check(const harness::settings_block& block) {
        const int result = library_.execute_check(parsed_.check_id, block.serialize());
        if (result != 0) {
            return refused("ExecuteCheck", result, block, block_call::check);
        }
        if (sink_.check_succeeded()) {
            return exit_ok;
        }
        if (sink_.check_results() == 0) {
            err_ << "module_host: the check sent no result\n";
        }
        return exit_module_failure;
    }

    int metascan(const harness::settings_block& block) {
        const int result =
            library_.execute_meta_scan(parsed_.sensor_id, parsed_.request_id, block.serialize());
        if (result != 0) {
            return refused("ExecuteMetaScan", result, block, block_call::meta_scan);
        }
        return no_error_results() ? exit_ok : exit_module_failure;
    }

    int sensor(const harness::settings_block& block) {
        const int id = parsed_.sensor_id;
        printer_.note("Creating sensor " + std::to_string(id) + " (" +
                      block.json()["kind"].get<std::string>() + ")");
        const int created = library_.create_sensor_instance(id, block.serialize());
        if (created != 0) {
            return refused("CreateSensorInstance", created, block, block_call::create_sensor);
        }
        const auto interval = std::chrono::seconds(scan_interval(block));
        bool all_succeeded = true;
        for (unsigned scan = 1; scan <= parsed_.scans && all_succeeded; ++scan) {
            if (scan > 1) {
                std::this_thread::sleep_for(interval);
            }
            printer_.note("Scan " + std::to_string(scan) + " of " + std::to_string(parsed_.scans));
            all_succeeded = succeeded("ExecuteSensorScan", library_.execute_sensor_scan(id));
        }
        printer_.note("Destroying sensor " + std::to_string(id));
        all_succeeded = succeeded("DestroySensorInstance", library_.destroy_sensor_instance(id)) &&
                        all_succeeded;
        return all_succeeded && no_error_results() ? exit_ok : exit_module_failure;
    }

    bool succeeded(const char* function, int result) {
        if (result != 0) {
            err_ << "module_host: " << function << " returned " << result
                 << explain(function, result) << '\n';
        }
        return result == 0;
    }

private:
    // A result that carries an error fails the run, so that a script tells a failing server from a
    // healthy one; a failed scan does not end the run, as a host goes on scanning.
    bool no_error_results() {
        if (sink_.error_results() == 0) {
            return true;
        }
        err_ << "module_host: " << sink_.error_results() << " of " << sink_.results()
             << " results reported an error (a response code or error code other than 0)\n";
        return false;
    }

    // The module refuses a bad block before it logs anything, so the host judges the block it
    // sent, as a real host judges what it sends, to say why. A refusal for a setting named here is
    // the user's to mend, like a bad option; any other failure is the module's.
    int refused(const char* function, int result, const harness::settings_block& block,
                block_call call) {
        succeeded(function, result);
        return result == 2 && explain_refusal(block, call) ? exit_usage : exit_module_failure;
    }

    // Whether a setting at fault was found.
    bool explain_refusal(const harness::settings_block& block, block_call call) {
        if (!description_.is_object()) {
            err_ << "module_host: the module sent no readable description; only the host's own "
                    "settings were judged\n";
        }
        const auto faults = find_setting_faults(block.json(), call, description_);
        if (faults.empty()) {
            err_ << "module_host: found no setting at fault in the block sent (judged by the "
                    "host's rules and the module's description)\n";
            return false;
        }
        err_ << "module_host: settings at fault in the block sent:\n";
        for (const auto& [key, reason] : faults) {
            err_ << "  " << key << ": " << reason << '\n';
        }
        return true;
    }

    const options& parsed_;
    const harness::module_library& library_;
    message_sink& sink_;
    message_printer& printer_;
    std::ostream& err_;
    nlohmann::json description_;
};

}  // namespace

int run_host(const options& parsed, std::ostream& out, std::ostream& err,
             const environment_reader& environment) {
    std::optional<harness::settings_block> block;
    if (parsed.what != command::info) {
        block = build_settings_block(parsed, environment);
    }
    const auto path = locate_module(parsed);
    if (!path) {
        err << "module_host: no installed or built module found; give one with --module PATH\n";
        return exit_unavailable;
    }

    const std::string kind = block ? block->json()["kind"].get<std::string>() : std::string{};
    message_printer printer(out, err, parsed.json, parsed.log, kind);
    if (block) {
        // Entries the module will refuse are still sent, but name nothing here.
        const auto channels = block->json().find("channels");
        if (channels != block->json().end() && channels->is_array()) {
            for (const auto& channel : *channels) {
                if (channel.is_object() && channel.contains("id") &&
                    channel["id"].is_number_integer() && channel.contains("name") &&
                    channel["name"].is_string()) {
                    printer.know_channel(parsed.sensor_id, channel["id"].get<int>(),
                                         channel["name"].get<std::string>());
                }
            }
        }
    }
    message_sink sink(printer, parsed.check_id);
    harness::message_recorder recorder(harness::message_recorder::retention::none);
    recorder.set_listener(
        [&sink](const harness::recorded_message& message) { sink.receive(message); });
    // Declared last, so the module is unloaded while recorder, sink and printer still take
    // messages.
    std::optional<harness::module_library> library;
    try {
        library.emplace(*path);
    } catch (const harness::exceptions::harness_error& error) {
        err << "module_host: " << error.what() << '\n';
        return exit_unavailable;
    }

    session host(parsed, *library, sink, printer, err);
    if (!host.succeeded("InitializeModule",
                        library->initialize_module(parsed.module_id, recorder.callback()))) {
        return exit_module_failure;
    }
    if (block) {
        host.read_description();
        fill_defaults(*block, parsed, host.description());
    }
    int status = exit_ok;
    switch (parsed.what) {
    case command::info:
        status = host.info();
        break;
    case command::check:
        status = host.check(*block);
        break;
    case command::metascan:
        status = host.metascan(*block);
        break;
    case command::sensor:
        status = host.sensor(*block);
        break;
    case command::help:
        break;
    }
    if (!host.succeeded("CleanupModule", library->cleanup_module())) {
        status = exit_module_failure;
    }
    return status;
}

}  // namespace tarvolin::monitoring_modules::host_cli
