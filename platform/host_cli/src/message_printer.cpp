/*
 * Writes each message the module sends to the output stream, either untouched in JSON mode or as a
 * summary picked by the message's type. print dispatches to one private printer per type; these
 * use the tolerant readers of json_members.hpp, so a missing member shows as a default instead of
 * throwing. Channel names are the state kept between messages: know_channel and dynamic_channel
 * messages fill the map and scan results look names up, so a name has to arrive before the result
 * that uses it.
 */
#include "message_printer.hpp"

#include "json_members.hpp"
#include "text_table.hpp"

#include <module_harness/settings_block.hpp>

#include <algorithm>
#include <set>
#include <vector>

namespace tarvolin::monitoring_modules::host_cli {

namespace {

using json = nlohmann::json;

// An absent member gives an empty string; one that is not a string is shown as its JSON text, so
// the number 21.5 reads 21.5 and null reads null.
std::string text_of(const json& message, const char* name) {
    const auto found = message.find(name);
    if (found == message.end()) {
        return {};
    }
    return printable(found->is_string() ? found->get<std::string>() : found->dump());
}

// Only a JSON true counts: an absent member, the string "true" and the number 1 all give false.
bool flag_of(const json& message, const char* name) {
    const auto found = message.find(name);
    return found != message.end() && found->is_boolean() && found->get<bool>();
}

// "OK", or the English text followed by its transport form when the two differ.
std::string message_text(const json& message) {
    const json& text = object_of(message, "message");
    const std::string english = text_of(text, "text");
    const std::string transport = text_of(text, "transport");
    return transport.empty() || transport == english ? english : english + " [" + transport + "]";
}

std::string response_summary(const json& message) {
    const long long code = number_of(message, "response_code");
    return "response code " + std::to_string(code) + (code == 0 ? " (ok)" : " (error)");
}

// A key such as "section.group.model" is cut to "model"; a key without a dot stays whole.
std::string last_segment(const std::string& key) {
    const auto dot = key.rfind('.');
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

// Columns of a meta-scan table: the keys that occur, known group fields in their order first.
std::vector<std::string> entry_columns(const json& entries, const std::string& kind) {
    // Entries need not carry the same keys, so the set collects the union of them, sorted and
    // without duplicates.
    std::set<std::string> present;
    for (const auto& entry : entries) {
        for (const auto& [key, value] : object_of(entry, "settings").items()) {
            present.insert(key);
        }
    }
    std::vector<std::string> columns;
    for (const auto& field : module_harness::metascan_fields(kind)) {
        const std::string key = module_harness::metascan_key(kind, field);
        // erase returns how many keys it removed, so a known key that occurs moves from the set to
        // the columns and one that does not occur gets no column. With x, y and z present and the
        // known order y, x, the result is y, x, z.
        if (present.erase(key) != 0) {
            columns.push_back(key);
        }
    }
    columns.insert(columns.end(), present.begin(), present.end());
    return columns;
}

}  // namespace

// Both streams are held by reference and must outlive the printer. The kind serves only to order
// the columns of meta-scan tables.
message_printer::message_printer(std::ostream& out, std::ostream& err, bool json, bool show_logs,
                                 std::string kind)
    : out_(out), err_(err), json_(json), show_logs_(show_logs), kind_(std::move(kind)) {}

void message_printer::know_channel(int sensor_id, int channel_id, std::string name) {
    channel_names_[{sensor_id, channel_id}] = std::move(name);
}

void message_printer::note(const std::string& line) {
    if (!json_) {
        out_ << line << '\n';
    }
}

void message_printer::print(const module_harness::recorded_message& message) {
    // JSON mode returns before the dispatch: log lines are not filtered or sent to the error
    // stream, and no channel names are learned. The flush makes each message visible as soon as it
    // is printed.
    if (json_) {
        out_ << message.raw << '\n' << std::flush;
        return;
    }
    const std::string type = message.type();
    const json& body = message.json;
    if (type == "log") {
        print_log(body);
    } else if (type == "module_information") {
        print_module_information(body);
    } else if (type == "dynamic_channel") {
        print_dynamic_channel(body);
    } else if (type == "sensor_scan_result") {
        print_sensor_scan_result(body);
    } else if (type == "meta_scan_result") {
        print_meta_scan_result(body);
    } else if (type == "metascan_progress") {
        print_progress(body);
    } else if (type == "check_result") {
        print_check_result(body);
    } else if (!message.is_json()) {
        out_ << "Message that is not JSON (" << message.raw.size() << " bytes)\n";
    } else {
        out_ << "Message of unknown type: " << printable(message.raw) << '\n';
    }
    out_ << std::flush;
}

void message_printer::print_log(const json& message) {
    const long long severity = number_of(message, "severity");
    std::string source = text_of(message, "log");
    if (message.contains("sensor_id")) {
        source += " " + text_of(message, "sensor_id");
    }
    const std::string line =
        "[" + source + ", severity " + std::to_string(severity) + "] " + text_of(message, "text");
    // A line goes to one stream at most. With show_logs_ set, it goes to the output; otherwise
    // only severities 0 to 3 go to the error stream and the rest are dropped, including a missing
    // severity, which reads as -1.
    if (show_logs_) {
        out_ << line << '\n';
    } else if (severity >= 0 && severity <= 3) {
        err_ << "module log " << line << '\n';
    }
}

void message_printer::print_module_information(const json& message) {
    const std::string document = string_of(message, "document");
    out_ << "Module information (load languages: "
         << (flag_of(message, "load_languages") ? "yes" : "no") << ", " << document.size()
         << " bytes):\n";
    // The document is JSON carried as a string inside the message, so it needs a parse of its own.
    // With exceptions turned off, invalid text gives a discarded value and is printed as plain
    // text.
    const json parsed = json::parse(document, nullptr, false);
    // dump() escapes every control character, so a JSON document is shown safely as it is.
    out_ << (parsed.is_discarded() ? printable(document) : parsed.dump(2)) << '\n';
}

void message_printer::print_dynamic_channel(const json& message) {
    const json& channel = object_of(message, "channel");
    const int sensor_id = static_cast<int>(number_of(message, "sensor_id"));
    const int channel_id = static_cast<int>(number_of(channel, "id"));
    const std::string name = text_of(channel, "name");
    // Kept for later scan results, replacing any name the host gave for this pair.
    channel_names_[{sensor_id, channel_id}] = name;
    std::string details;
    if (const std::string unit = text_of(channel, "custom_unit"); !unit.empty()) {
        details = ", unit " + unit;
    }
    if (const std::string lookup = text_of(channel, "lookup"); !lookup.empty()) {
        details += ", lookup " + lookup;
    }
    out_ << "Sensor " << sensor_id << " announces channel " << channel_id << " \"" << name << "\""
         << details << '\n';
}

void message_printer::print_sensor_scan_result(const json& message) {
    const int sensor_id = static_cast<int>(number_of(message, "sensor_id"));
    out_ << "Sensor " << sensor_id << " scan result: " << response_summary(message)
         << ", error code " << number_of(message, "error_code")
         << ", message: " << message_text(message) << '\n';
    // A missing list and an empty one look the same here, so both print "no values".
    const json& values = array_of(message, "values");
    if (values.empty()) {
        out_ << "  no values\n";
        return;
    }
    text_table table({"channel", "name", "value"});
    for (const auto& value : values) {
        const int channel_id = static_cast<int>(number_of(value, "id"));
        table.add_row({std::to_string(channel_id), channel_name(sensor_id, channel_id),
                       text_of(value, "value")});
    }
    table.print(out_, "  ");
}

void message_printer::print_meta_scan_result(const json& message) {
    out_ << "Meta-scan result (sensor " << number_of(message, "sensor_id") << ", request "
         << number_of(message, "request_id") << "): " << response_summary(message)
         << ", message: " << message_text(message) << '\n';
    const json& entries = array_of(message, "entries");
    if (entries.empty()) {
        out_ << "  no entries\n";
        return;
    }
    // The columns are fixed over all entries before any row is built, so each row gets the same
    // number of cells; text_of leaves a cell empty where an entry lacks the key.
    const auto columns = entry_columns(entries, kind_);
    // These two headers stand for the row number and display text that start each row below, so
    // the orders have to match.
    std::vector<std::string> headers{"#", "display"};
    std::transform(columns.begin(), columns.end(), std::back_inserter(headers), last_segment);
    text_table table(headers);
    std::size_t number = 0;
    for (const auto& entry : entries) {
        std::vector<std::string> cells{std::to_string(++number),
                                       text_of(object_of(entry, "display"), "text")};
        const json& settings = object_of(entry, "settings");
        for (const auto& column : columns) {
            cells.push_back(text_of(settings, column.c_str()));
        }
        table.add_row(std::move(cells));
    }
    out_ << "  " << entries.size() << (entries.size() == 1 ? " entry" : " entries")
         << " (columns are fields of the meta-scan group; full keys with --json)\n";
    table.print(out_, "  ");
}

void message_printer::print_progress(const json& message) {
    out_ << "Progress " << number_of(message, "progress") << "%: " << text_of(message, "text")
         << '\n';
}

void message_printer::print_check_result(const json& message) {
    const bool success = flag_of(message, "success");
    out_ << "Check " << number_of(message, "check_id") << ": "
         << (success ? "succeeded" : "did not succeed") << '\n';
}

std::string message_printer::channel_name(int sensor_id, int channel_id) const {
    const auto found = channel_names_.find({sensor_id, channel_id});
    return found != channel_names_.end() ? found->second : "(not announced)";
}

}  // namespace tarvolin::monitoring_modules::host_cli
