#pragma once

#include <libjsonparser/exceptions.hpp>
#include <libstringutils/secret_mask.hpp>

#include <string>

namespace tarvolin::monitoring_modules::redfish {

// The error of a body that quotes a secret and does not parse: the reader's own message (reason,
// line and column), with the excerpt it quotes of the body masked wherever that holds a place of a
// secret, whole or in part. An excerpt that cannot be found in the body is masked whole.
libjsonparser::exceptions::parse_error masked_parse_error(const libjsonparser::exceptions::parse_error& error,
                                                          const std::string& body,
                                                          const libstringutils::secret_mask& secrets);

}  // namespace tarvolin::monitoring_modules::redfish
