#pragma once

#include <cstddef>

namespace tarvolin::monitoring_modules::redfish {

// What one call may cost, whatever a server sends within the body limit. A call is one check, one
// meta-scan, or one scan of a sensor (whose client keeps its transport between scans, but starts
// every scan with an empty cache and no requests). Past a limit the call ends with its error
// result, which names the limit; nothing is cut short and reported as complete.

// The documents a call's resource client keeps in its cache, summed by
// parser_interface::parsed_size, and what a meta-scan's entries hold with the bytes of the result
// message they make: 512 MiB. The busiest real call keeps 285,440 bytes of parsed documents
// (XL675d_A100, a system health sensor's first scan), a whole tree 4,050,704 (DL325, 394
// resources): the limit is 132 times that, were a call to keep every resource of the tree. The
// largest real result is 6,714 bytes, its entries counting 21,595 (public-tower's volumes).
inline constexpr std::size_t MAX_CALL_DOCUMENT_BYTES = std::size_t{512} << 20;

// Requests a call sends; answers from the cache are free. The busiest real call sends 28
// (public-tower, a system health sensor's first scan).
inline constexpr std::size_t MAX_CALL_REQUESTS = 5000;

// Entries of one meta-scan result. A real meta-scan lists at most 7 (public-tower's volumes);
// 20,000 also admits a server whose 10,000 chassis or systems each give two.
inline constexpr std::size_t MAX_METASCAN_ENTRIES = 20000;

// The limits a resource client holds its calls to.
struct call_limits {
    std::size_t document_bytes = MAX_CALL_DOCUMENT_BYTES;
    std::size_t requests = MAX_CALL_REQUESTS;
};

}  // namespace tarvolin::monitoring_modules::redfish
