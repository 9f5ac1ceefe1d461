// The User-Agent header that Kalvex sends to the servers of the services
// that expect one (some refuse every request without it). The version-1
// service's requests keep their own fixed header lines and send none.
#pragma once

#include <string_view>

namespace net {

// "Kalvex/<version>".
std::string_view UserAgent();

// "User-Agent: Kalvex/<version>\r\n", one header line of a request head.
std::string_view UserAgentLine();

}  // namespace net
