/*
 * Keeps the named HTTP statuses in one macro list and expands that list into an enumeration, so a
 * new status needs just one new X(number, name) row. The list takes the macro to apply as its
 * parameter and stays defined after this header, so an includer can expand the same rows again,
 * for instance into a switch or a table of names. rest_response carries its status as this type,
 * and to_string turns it into readable text.
 */
#pragma once

#include <string>

namespace tarvolin::monitoring_modules::libresthelper::http_status {

// The named HTTP statuses: number and enumerator name, the source of the reason texts.
#define LIBRESTHELPER_HTTP_STATUS_CODES(X) \
    X(100, Continue)                       \
    X(101, SwitchingProtocols)             \
    X(102, Processing)                     \
    X(103, EarlyHints)                     \
    X(200, OK)                             \
    X(201, Created)                        \
    X(202, Accepted)                       \
    X(203, NonAuthoritativeInformation)    \
    X(204, NoContent)                      \
    X(205, ResetContent)                   \
    X(206, PartialContent)                 \
    X(207, MultiStatus)                    \
    X(208, AlreadyReported)                \
    X(226, ImUsed)                         \
    X(300, MultipleChoices)                \
    X(301, MovedPermanently)               \
    X(302, Found)                          \
    X(303, SeeOther)                       \
    X(304, NotModified)                    \
    X(305, UseProxy)                       \
    X(307, TemporaryRedirect)              \
    X(308, PermanentRedirect)              \
    X(400, BadRequest)                     \
    X(401, Unauthorized)                   \
    X(402, PaymentRequired)                \
    X(403, Forbidden)                      \
    X(404, NotFound)                       \
    X(405, MethodNotAllowed)               \
    X(406, NotAcceptable)                  \
    X(407, ProxyAuthenticationRequired)    \
    X(408, RequestTimeout)                 \
    X(409, Conflict)                       \
    X(410, Gone)                           \
    X(411, LengthRequired)                 \
    X(412, PreconditionFailed)             \
    X(413, PayloadTooLarge)                \
    X(414, URITooLong)                     \
    X(415, UnsupportedMediaType)           \
    X(416, RangeNotSatisfiable)            \
    X(417, ExpectationFailed)              \
    X(418, ImATeapot)                      \
    X(422, UnprocessableEntity)            \
    X(423, Locked)                         \
    X(424, FailedDependency)               \
    X(426, UpgradeRequired)                \
    X(428, PreconditionRequired)           \
    X(429, TooManyRequests)                \
    X(431, RequestHeaderFieldsTooLarge)    \
    X(451, UnavailableForLegalReasons)     \
    X(500, InternalServerError)            \
    X(501, NotImplemented)                 \
    X(502, BadGateway)                     \
    X(503, ServiceUnavailable)             \
    X(504, GatewayTimeout)                 \
    X(505, HTTPVersionNotSupported)        \
    X(506, VariantAlsoNegotiates)          \
    X(507, InsufficientStorage)            \
    X(508, LoopDetected)                   \
    X(510, NotExtended)                    \
    X(511, NetworkAuthenticationRequired)

// Holds any number a server sends; numbers without an enumerator have no name.
enum class code : long {
// Turns one row into one enumerator: X(404, NotFound) becomes "NotFound = 404,". The comma has to
// come from here because the rows have no separator, and C++ accepts the one left after the last
// row.
#define LIBRESTHELPER_HTTP_STATUS_ENUMERATOR(number, name) name = number,
    // Each value is explicit, so the order of the rows does not affect it. A repeated name fails
    // to compile, but a repeated number would silently make two names for one value. The fixed
    // underlying type long makes static_cast<code>(299) well defined although no row has 299, so
    // code that switches over a status must also handle values outside the list.
    LIBRESTHELPER_HTTP_STATUS_CODES(LIBRESTHELPER_HTTP_STATUS_ENUMERATOR)
#undef LIBRESTHELPER_HTTP_STATUS_ENUMERATOR
};

// The enumerator name with a blank before each capital that follows a non-capital
// ("NotFound" -> "Not Found", "OK" stays); empty for a number without a name.
std::string to_string(const code& status);

}  // namespace tarvolin::monitoring_modules::libresthelper::http_status
