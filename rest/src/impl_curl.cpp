#include "impl_curl.hpp"

#include <libresthelper/basic_authentication_provider.hpp>
#include <libresthelper/default_headers.hpp>
#include <libresthelper/exceptions.hpp>
#include <libresthelper/url_parser.hpp>
#include <libstringutils/secret_mask.hpp>
#include <libstringutils/string_utils.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarvolin::monitoring_modules::libresthelper {

namespace {

constexpr const char* USER_AGENT = "VOTH/0.79.0.15989 Tarvolin";
constexpr const char* ALLOWED_PROTOCOLS = "http,https";
constexpr int MAX_ATTEMPTS = 5;
constexpr long PROXY_AUTHENTICATION_REQUIRED = 407;
// Some proxies (tinyproxy among them) refuse wrong credentials with 401 rather than 407.
constexpr long UNAUTHORIZED = 401;
// CR and LF would end a header line or a request line early; libcurl would cut at a NUL.
constexpr std::string_view LINE_BREAK_OR_NUL{"\r\n\0", 3};

bool has_line_break_or_nul(const std::string& text) {
    return text.find_first_of(LINE_BREAK_OR_NUL) != std::string::npos;
}

// Shows CR, LF and NUL in their wire form, so that an error text stays on one line.
std::string escape_line_breaks(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\r') {
            result += "%0D";
        } else if (c == '\n') {
            result += "%0A";
        } else if (c == '\0') {
            result += "%00";
        } else {
            result += c;
        }
    }
    return result;
}

std::string remove_all(std::string text, const std::string& part) {
    if (part.empty()) {
        return text;
    }
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

// The same limit in milliseconds, held within what libcurl's long can take.
long to_curl_milliseconds(const std::chrono::seconds& timeout) {
    constexpr auto max_seconds = std::numeric_limits<long>::max() / 1000;
    return static_cast<long>(std::clamp<std::chrono::seconds::rep>(timeout.count(), 0, max_seconds) * 1000);
}

url_parser parse_request_url(const settings& rest_settings, const rest_request& request) {
    const auto path = request.path.get_url_encoded();
    const std::string separator = (path.empty() || path[0] != '/') ? "/" : "";
    url_parser url = [&] {
        try {
            return url_parser(rest_settings.server.get() + separator + path, false);
        } catch (const exceptions::invalid_url&) {
            throw exceptions::invalid_url(
                escape_line_breaks(rest_settings.server.get_without_user_info() + separator + path));
        }
    }();
    auto query = url.query.get_url_encoded();
    for (const auto& [name, value] : request.variables) {
        if (!query.empty()) {
            query += "&";
        }
        query += name.get_url_encoded() + "=" + value.get_url_encoded();
    }
    url.set_query(url_encoded_string(query, true));
    return url;
}

// What the header lines of one request take, charged line by line. A line that would take them
// beyond MAX_REQUEST_HEADER_BYTES is refused before libcurl fails on it with a bare "Out of
// memory": in the same failure, with a text that names the header and the limit.
class header_budget final {
public:
    void charge(const std::string& name, std::size_t value_bytes) {
        // "name: value" and its CR LF.
        const std::size_t line = name.size() + value_bytes + 4;
        if (value_bytes > MAX_REQUEST_HEADER_BYTES || line > MAX_REQUEST_HEADER_BYTES - used) {
            throw exceptions::request_failed("0", "",
                                             "request header " + name +
                                                 " too long: the headers of a request may take " +
                                                 std::to_string(MAX_REQUEST_HEADER_BYTES) + " bytes at most");
        }
        used += line;
    }
    void charge(const rest_headers& headers) {
        for (const auto& [name, value] : headers) {
            charge(name, value.size());
        }
    }

private:
    std::size_t used = 0;
};

// The length of "Basic " and the Base64 of "user:password", without building it.
std::size_t basic_credentials_bytes(const std::string& user, const std::string& password) {
    const std::size_t joined = user.size() + 1 + password.size();
    return 6 + 4 * (joined / 3 + (joined % 3 != 0 ? 1 : 0));
}

bool starts_with(const char* line, const std::string& prefix, bool ignore_case) {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (line[i] == '\0') {
            return false;
        }
        const auto a = static_cast<unsigned char>(line[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (ignore_case ? std::tolower(a) != std::tolower(b) : a != b) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace detail {

curl::curl() : handle(curl_easy_init(), &curl_easy_cleanup) {
    if (!handle) {
        throw std::bad_alloc();
    }
}

curl& curl::set_proxy(const std::optional<proxy_settings>& proxy, bool verify_tls) {
    if (!proxy) {
        return *this;
    }
    if (proxy_host_fault_of(proxy->host) != proxy_host_fault::none) {
        throw exceptions::connection_failed_with_proxy("The proxy host is no host name or IP address.");
    }
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, verify_tls ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, verify_tls ? 2L : 0L);
    // A scheme of our own, so that nothing in the text can make libcurl speak anything but HTTP to
    // the proxy; libcurl reads an IPv6 address only in brackets.
    const bool bare_ipv6 = proxy->host.find(':') != std::string::npos && proxy->host.front() != '[';
    const auto proxy_url = "http://" + (bare_ipv6 ? "[" + proxy->host + "]" : proxy->host);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy_url.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(proxy->port));
    curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NONE));
    if (!proxy->user.empty()) {
        // The credentials go into the Proxy-Authorization line of the CONNECT request.
        header_budget{}.charge("Proxy-Authorization", basic_credentials_bytes(proxy->user, proxy->password));
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy->user.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy->password.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    return *this;
}

CURLcode curl::perform() {
    CURL* h = handle.get();
    body.clear();
    body_refused = false;
    body_unstored = false;
    // Refuses a body whose Content-Length is too large before it comes; the write callback stops
    // one that has no length.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_RESPONSE_BODY_BYTES));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &cb_write_function);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    error_buffer.clear();
    error_buffer.resize(CURL_ERROR_SIZE + 1, '\0');
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer.data());
    return curl_easy_perform(h);
}

// Never lets an exception into libcurl: a short count ends the transfer with
// CURLE_WRITE_ERROR instead, and the reason is kept for after it.
std::size_t curl::cb_write_function(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<curl*>(user);
    const std::size_t bytes = size * count;
    if (bytes > MAX_RESPONSE_BODY_BYTES - self.body.size()) {
        self.body_refused = true;
        return 0;
    }
    try {
        self.body.append(data, bytes);
    } catch (...) {
        self.body_unstored = true;
        return 0;
    }
    return bytes;
}

long curl::last_response_code() const {
    long code = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::string curl::last_response_code_text() const {
    return http_status::to_string(static_cast<http_status::code>(last_response_code()));
}

std::unordered_map<std::string, std::string> curl::last_response_headers() const {
    std::unordered_map<std::string, std::string> headers;
    curl_header* header = nullptr;
    while ((header = curl_easy_nextheader(handle.get(), CURLH_HEADER, -1, header)) != nullptr) {
        headers[header->name] = header->value;
    }
    return headers;
}

std::unordered_map<std::string, std::string> curl::cookies() const {
    std::unordered_map<std::string, std::string> result;
    curl_slist* lines = nullptr;
    if (curl_easy_getinfo(handle.get(), CURLINFO_COOKIELIST, &lines) != CURLE_OK || lines == nullptr) {
        return result;
    }
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> owner(lines, &curl_slist_free_all);
    for (const curl_slist* line = lines; line != nullptr; line = line->next) {
        const auto fields = libstringutils::split_string(line->data, '\t', std::numeric_limits<unsigned>::max());
        result[fields.at(5)] = fields.at(6);
    }
    return result;
}

std::string curl::error_text(CURLcode code) const {
    std::string text = error_buffer.empty() ? std::string() : std::string(error_buffer.data());
    return text.empty() ? curl_easy_strerror(code) : text;
}

slist::~slist() {
    curl_slist_free_all(list);
}

slist& slist::append(const std::string& name, const std::string& value) {
    if (has_line_break_or_nul(name) || has_line_break_or_nul(value)) {
        throw std::invalid_argument("header holds a line break or NUL");
    }
    curl_slist* appended = curl_slist_append(list, (name + ": " + value).c_str());
    if (appended == nullptr) {
        throw std::logic_error("curl_slist_append returned NULL");
    }
    list = appended;
    return *this;
}

bool slist::contains(const std::string& prefix, bool ignore_case) const {
    for (const curl_slist* line = list; line != nullptr; line = line->next) {
        if (starts_with(line->data, prefix, ignore_case)) {
            return true;
        }
    }
    return false;
}

slist& operator<<(slist& list, const std::pair<std::string, std::string>& header) {
    return list.append(header.first, header.second);
}

slist& operator<<(slist& list, const rest_headers& headers) {
    for (const auto& [name, value] : headers) {
        try {
            list << std::pair<std::string, std::string>(name, value);
        } catch (const std::logic_error&) {
            throw exceptions::add_header_failed(name);
        }
    }
    return list;
}

}  // namespace detail

namespace {

void set_transfer_options(CURL* h, const settings& rest_settings, const std::string& request_url) {
    curl_easy_setopt(h, CURLOPT_URL, request_url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
    curl_easy_setopt(h, CURLOPT_USERAGENT, USER_AGENT);
    const long timeout = to_curl_milliseconds(rest_settings.timeout);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, -1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, rest_settings.verify_tls ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, rest_settings.verify_tls ? 2L : 0L);
}

bool is_word_byte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The spans of a libcurl text that hold what the transport gave libcurl or libcurl wrote itself:
// the hosts and ports it connects to (own_values), and the numbers libcurl writes (times, byte
// counts, codes), but not a quoted name, which may come from a server's certificate. A secret
// short enough to stand inside one of them is no echo of it; one that reaches beyond is.
std::vector<libstringutils::secret_mask::span> own_spans(std::string_view text,
                                                         const std::vector<std::string>& own_values) {
    std::vector<libstringutils::secret_mask::span> spans;
    const auto whole = [&](std::size_t begin, std::size_t end) {
        return (begin == 0 || !is_word_byte(text[begin - 1])) && (end == text.size() || !is_word_byte(text[end]));
    };
    for (const auto& value : own_values) {
        for (auto at = value.empty() ? std::string_view::npos : text.find(value); at != std::string_view::npos;
             at = text.find(value, at + 1)) {
            if (whole(at, at + value.size())) {
                spans.push_back({at, at + value.size()});
            }
        }
    }
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) {
            ++end;
        }
        if (end == at) {
            ++at;
            continue;
        }
        const bool quoted = at > 0 && (text[at - 1] == '\'' || text[at - 1] == '"');
        if (whole(at, end) && !quoted) {
            spans.push_back({at, end});
        }
        at = end;
    }
    return spans;
}

// The settings' provider, or one for this request from the URL's user information.
std::shared_ptr<authentication_provider_interface> authentication_for(const settings& rest_settings,
                                                                      const url_parser& url) {
    if (url.user.empty()) {
        return rest_settings.authentication;
    }
    if (rest_settings.authentication) {
        throw exceptions::multiple_authentication_methods();
    }
    return std::make_shared<basic_authentication_provider>(url.user, url.password);
}

// Authorization first, then the settings' and the request's headers, then a form
// Content-Type for a POST that has none; each charged to the request's budget.
void add_header_lines(detail::slist& lines, header_budget& budget, authentication_provider_interface* authentication,
                      const std::string& request_url, const settings& rest_settings, const rest_request& request) {
    if (authentication != nullptr) {
        const auto header = authentication->create_authorization_header(url_encoded_string(request_url, true));
        budget.charge(header.first, header.second.size());
        try {
            lines << header;
        } catch (const std::logic_error&) {
            throw exceptions::add_header_failed(header.first);
        }
    }
    budget.charge(rest_settings.headers);
    budget.charge(request.headers);
    lines << rest_settings.headers << request.headers;
    if (request.method == request_method::post && !lines.contains("Content-Type", true)) {
        const rest_headers form{std::unordered_map<std::string, std::string>{
            default_headers::content_type_application_x_www_form_urlencoded}};
        budget.charge(form);
        lines << form;
    }
}

// The settings' cookies with the request's replacing those of the same name.
rest_cookies cookies_to_send(const settings& rest_settings, const rest_request& request) {
    rest_cookies cookies = rest_settings.cookies;
    for (const auto& [name, value] : request.cookies) {
        cookies[name] = value;
    }
    for (const auto& [name, value] : cookies) {
        if (has_line_break_or_nul(name) || has_line_break_or_nul(value)) {
            throw exceptions::add_header_failed("Cookie");
        }
    }
    return cookies;
}

// body must outlive the transfer: libcurl does not copy it.
void set_method(CURL* h, request_method method, const std::string& body) {
    switch (method) {
        case request_method::get:
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            break;
        case request_method::head:
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            break;
        case request_method::post:
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            break;
    }
}

// EMFILE or ENFILE when a connect failed because this process may open no more descriptors, 0
// otherwise. libcurl reports that as a server it could not reach, and leaves CURLINFO_OS_ERRNO
// at 0 when socket() itself failed: a socket of our own, opened and closed at once, tells then.
int descriptor_shortage(CURL* h) {
    long os_errno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
    if (os_errno == EMFILE || os_errno == ENFILE) {
        return static_cast<int>(os_errno);
    }
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        ::close(probe);
        return 0;
    }
    return errno == EMFILE || errno == ENFILE ? errno : 0;
}

// The failure text of a connect, saying so when the process was out of descriptors.
std::string connect_failure_text(CURL* h, std::string error) {
    const int shortage = descriptor_shortage(h);
    if (shortage == 0) {
        return error;
    }
    return "Out of file descriptors (" + std::system_category().message(shortage) +
           "), no connection could be opened: " + error;
}

// Gives the next attempt what is left of the request's time limit; false when nothing is.
bool limit_next_attempt(CURL* h, std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // 0 would mean no limit at all to libcurl.
    if (left.count() < 1) {
        return false;
    }
    const auto milliseconds = static_cast<long>(left.count());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, milliseconds);
    return true;
}

// Runs the transfer, again at once after a TLS connect error up to MAX_ATTEMPTS, and turns
// every other failure into its REST exception. The attempts share the request's one time limit
// (limit_ms, 0 for none): a retry gets what is left of it, and none starts when nothing is left,
// which ends the request with that last TLS failure. shown_url is the URL without user
// information; `shown` makes a text of libcurl fit for a message (user information and secrets
// taken out), called only on a failure: a template rather than a std::function, which would
// allocate for its captures on every request.
template <class Shown>
void perform_with_retries(detail::curl& curl, long limit_ms, const std::string& shown_url, const Shown& shown) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (int attempt = 1;; ++attempt) {
        const CURLcode code = curl.perform();
        if (code == CURLE_OK) {
            return;
        }
        curl.discard_body();
        // Memory, not the server, failed: not a failed request, which some callers tolerate.
        if (curl.body_out_of_memory()) {
            throw std::bad_alloc();
        }
        if (curl.body_too_large() || code == CURLE_FILESIZE_EXCEEDED) {
            throw exceptions::request_failed(std::to_string(curl.last_response_code()),
                                             curl.last_response_code_text(),
                                             "response body larger than " + std::to_string(MAX_RESPONSE_BODY_BYTES) +
                                                 " bytes");
        }
        const auto error = shown(curl.error_text(code));
        switch (code) {
            case CURLE_URL_MALFORMAT:
                throw exceptions::invalid_url(shown_url);
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_CONNECT:
                throw exceptions::connection_failed(connect_failure_text(curl.get(), error));
            case CURLE_RECV_ERROR: {
                long connect_code = 0;
                curl_easy_getinfo(curl.get(), CURLINFO_HTTP_CONNECTCODE, &connect_code);
                if (connect_code == PROXY_AUTHENTICATION_REQUIRED || connect_code == UNAUTHORIZED) {
                    throw exceptions::connection_failed_with_proxy_auth();
                }
                break;
            }
            case CURLE_COULDNT_RESOLVE_PROXY:
                throw exceptions::connection_failed_with_proxy(connect_failure_text(curl.get(), error));
            case CURLE_SSL_CONNECT_ERROR:
                if (attempt < MAX_ATTEMPTS && (limit_ms == 0 || limit_next_attempt(curl.get(), deadline))) {
                    continue;
                }
                break;
            case CURLE_OPERATION_TIMEDOUT:
                throw exceptions::request_timeout(error);
            default:
                break;
        }
        throw exceptions::request_failed(std::to_string(curl.last_response_code()), curl.last_response_code_text(),
                                         error);
    }
}

}  // namespace

impl_curl::impl_curl(settings rest_settings)
    : rest_interface(std::move(rest_settings)), curl(std::make_unique<detail::curl>()) {}

rest_response impl_curl::get_response(const rest_request& request) {
    const std::lock_guard lock(mutex);
    CURL* h = curl->get();
    // curl_easy_reset drops, without freeing, the cookie file list that perform() set last;
    // clearing it first keeps the reused handle from leaking a list node per request.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");

    const url_parser url = parse_request_url(rest_settings, request);
    const auto request_url = url.get_url(all_parts).get_url_encoded();
    const auto shown_url = escape_line_breaks(url.get_url(parts_without_user_info).get_url_encoded());
    if (has_line_break_or_nul(request_url)) {
        throw exceptions::invalid_url(shown_url);
    }
    set_transfer_options(h, rest_settings, request_url);
    curl->set_proxy(rest_settings.proxy, rest_settings.verify_tls);

    const auto authentication = authentication_for(rest_settings, url);
    detail::slist header_lines;
    header_budget budget;
    add_header_lines(header_lines, budget, authentication.get(), request_url, rest_settings, request);
    curl_easy_setopt(h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_lines.get());

    auto sent_cookies = cookies_to_send(rest_settings, request);
    const auto cookie_header = sent_cookies.str();
    if (!cookie_header.empty()) {
        budget.charge("Cookie", cookie_header.size());
        curl_easy_setopt(h, CURLOPT_COOKIE, cookie_header.c_str());
    }

    const std::string body = request.body;
    set_method(h, request.method, body);

    const auto user_info = url.user.empty() ? std::string() : url.user + ":" + url.password + "@";
    const auto shown = [&](std::string text) {
        text = remove_all(std::move(text), user_info);
        std::vector<std::string> own{url.host, std::to_string(url.port)};
        if (rest_settings.proxy) {
            own.push_back(rest_settings.proxy->host);
            own.push_back(std::to_string(rest_settings.proxy->port));
        }
        const auto kept = own_spans(text, own);
        secret_mask_of(authentication.get(), rest_settings.proxy).apply(text, MAX_RESPONSE_BODY_BYTES, kept);
        return text;
    };
    perform_with_retries(*curl, to_curl_milliseconds(rest_settings.timeout), shown_url, shown);

    auto cookies = std::move(sent_cookies);
    for (auto& [name, value] : curl->cookies()) {
        cookies[name] = std::move(value);
    }
    rest_response response(static_cast<http_status::code>(curl->last_response_code()), curl->take_response_body());
    response.headers(curl->last_response_headers()).cookies(cookies);
    return response;
}

}  // namespace tarvolin::monitoring_modules::libresthelper
