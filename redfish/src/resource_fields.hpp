#pragma once

namespace tarvolin::monitoring_modules::redfish {

// The query of a link's "@odata.id" member: the dot of its name escaped for the dotted queries.
inline constexpr auto ODATA_ID = "@odata\\.id";

// What a meta-scan entry or channel text shows for an optional field the server left out.
inline constexpr auto NOT_AVAILABLE = "n/a";

}  // namespace tarvolin::monitoring_modules::redfish
