/*
 * Serves one compile-time header line, whole or as a view of its value alone.
 */
#include "core/net/user_agent.h"

namespace net {
namespace {

constexpr std::string_view kLine = "User-Agent: Kalvex/" KALVEX_VERSION "\r\n";
constexpr std::string_view kHeaderName = "User-Agent: ";

}  // namespace

std::string_view UserAgent() {
    // The 2 leaves out the closing CR LF.
    return kLine.substr(kHeaderName.size(), kLine.size() - kHeaderName.size() - 2);
}

std::string_view UserAgentLine() {
    return kLine;
}

}  // namespace net
