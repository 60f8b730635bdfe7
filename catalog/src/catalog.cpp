// Compiles every generated catalog header and the default headers once, so that a broken
// catalog fails the catalog library's own build.
#include <libi18n/i18n_strings.hpp>
#include <libjsonparser/i18n_strings.hpp>
#include <libparser/i18n_strings.hpp>
#include <libresthelper/default_headers.hpp>
#include <libresthelper/i18n_strings.hpp>
#include <libzorihelper/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>
