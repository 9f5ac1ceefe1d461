/*
 * Plays both sides of a code sign-in: it begins the flow, requests the authorize page as a browser
 * would, takes the resulting code from the server object and exchanges it for a token. The steps
 * run strictly in order, and the first to fail returns with a failure text and no token.
 */
#include "app/demo_sign_in.h"

#include "core/net/api_call.h"
#include "core/net/endpoint.h"
#include "core/service/make_list_service.h"

namespace {

// "GET /path?query" of an absolute address on the server, as a browser
// asks for it.
std::optional<std::string> BrowserRequest(const std::string& address) {
    const size_t schemeEnd = address.find("://");
    const size_t pathStart =
        schemeEnd == std::string::npos ? std::string::npos : address.find('/', schemeEnd + 3);
    if (pathStart == std::string::npos) {
        return std::nullopt;
    }
    return "GET " + address.substr(pathStart) +
           " HTTP/1.1\r\nHost: " + net::HostHeaderOf(address.substr(0, pathStart)) +
           "\r\nAccept: text/html\r\nConnection: close\r\n\r\n";
}

}  // namespace

DemoSignIn SignInToDemoServer(const demo::DemoServer& server, const service::CodeSignIn& signIn,
                              const std::string& apiHost, const net::ExchangeLimits& limits) {
    DemoSignIn result;
    const service::SignInStart start = signIn.BeginSignIn({}, limits);
    if (start.outcome != service::SignInStart::Outcome::kOpenBrowser) {
        result.failure = "registering the application failed: " + start.message;
        return result;
    }
    const std::optional<std::string> page = BrowserRequest(start.authorizeAddress);
    if (!page) {
        result.failure = "the authorize address cannot be opened: " + start.authorizeAddress;
        return result;
    }
    // The page approves at once and shows the code, as Mastodon's
    // out-of-band page does; its HTML is not read here.
    const net::ApiReply shown = net::CallApi(apiHost, *page, limits);
    // Read only after the page request, since that request is what makes the server issue the
    // code.
    const std::string code = server.LastAuthorizationCode();
    if (!shown.split.complete || code.empty()) {
        result.failure = "the authorize page showed no code";
        return result;
    }
    const service::SignInFinish finish = signIn.FinishSignIn(start.pending, code, limits);
    if (finish.outcome != service::SignInFinish::Outcome::kSignedIn) {
        result.failure = "exchanging the code failed: " + finish.message;
        return result;
    }
    result.token = finish.credentials.token;
    return result;
}
