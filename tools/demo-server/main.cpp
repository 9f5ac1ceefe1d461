// kalvex-demo-server: serves the bundled scenario (or a scenario file) on a
// loopback port until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "demo_server.h"

namespace {

// The text goes to the error stream, so standard output carries only the request lines and the
// start message.
void Usage() {
    std::cerr
        << "usage: kalvex-demo-server --port N [--scenario FILE] [--start-in SECONDS]\n"
           "                          [--bind 127.0.0.1|::1] [--require-signed] [--quiet]\n"
           "                          [--tls-cert FILE --tls-key FILE]\n"
           "                          [--dialect mastodon|gotosocial|akkoma]\n"
           "With --tls-cert and --tls-key (PEM) it speaks TLS (https://) instead of HTTP.\n"
           "--dialect: the server software its Mastodon API imitates (default mastodon).\n"
           "The OAuth endpoints accept the consumer named by the environment variables\n"
           "KALVEX_CONSUMER_KEY and KALVEX_CONSUMER_SECRET (unset: signed requests are refused).\n";
}

// Accepts text only when the whole of it is a number within min and max. With "80x" the parse
// stops at the x, and with "" it never moves past the start, so both are refused. value is written
// even when the answer is false, so callers must check the result before using it.
bool ParseInt(const char* text, long min, long max, long& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= min && value <= max;
}

// Turns an unset variable into "", because building a std::string from a null pointer is
// undefined.
const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

// Exit status 2 means a bad command line, 1 a scenario that could not be loaded or an address that
// could not be listened on, and 0 a stop by signal.
int main(int argc, char** argv) {
    long port = -1;
    std::string scenarioPath;
    demo::DemoServerOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value, or whose value is refused, matches no branch and ends in
        // the usage text: "--port 70000" is over 65535 and so exits with 2.
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (arg == "--port" && hasValue && ParseInt(argv[i + 1], 0, 65535, value)) {
            port = value;
            ++i;
        } else if (arg == "--start-in" && hasValue && ParseInt(argv[i + 1], 0, 86400, value)) {
            options.startInSeconds = static_cast<int>(value);
            ++i;
        } else if (arg == "--scenario" && hasValue) {
            scenarioPath = argv[++i];
        } else if (arg == "--bind" && hasValue) {
            options.bindAddress = argv[++i];
        } else if (arg == "--require-signed") {
            options.requireSignedTimeline = true;
        } else if (arg == "--tls-cert" && hasValue) {
            options.tlsCertificateFile = argv[++i];
        } else if (arg == "--tls-key" && hasValue) {
            options.tlsKeyFile = argv[++i];
        } else if (arg == "--dialect" && hasValue && demo::ParseDialect(argv[i + 1])) {
            // The branch condition has already parsed this same argument successfully, so the
            // optional holds a value here. The increment also steps past the argument.
            options.dialect = *demo::ParseDialect(argv[++i]);
        } else if (arg == "--quiet") {
            quiet = true;
        } else {
            Usage();
            return 2;
        }
    }
    // The port is still -1 when --port was not given. Comparing the two empty() results refuses a
    // certificate without a key and a key without a certificate, while both or neither pass.
    if (port < 0 || options.tlsCertificateFile.empty() != options.tlsKeyFile.empty()) {
        Usage();
        return 2;
    }

    demo::Scenario scenario = demo::DefaultScenario();
    if (!scenarioPath.empty()) {
        std::ifstream file(scenarioPath, std::ios::binary);
        if (!file) {
            std::cerr << "kalvex-demo-server: cannot read " << scenarioPath << ": "
                      << std::strerror(errno) << "\n";
            return 1;
        }
        std::ostringstream text;
        text << file.rdbuf();
        demo::ScenarioParse parsed = demo::ParseScenario(text.str());
        // A scenario that does not parse ends the program with the parser's message; the default
        // scenario is not served in its place.
        if (!parsed.scenario) {
            std::cerr << "kalvex-demo-server: " << scenarioPath << ": " << parsed.error << "\n";
            return 1;
        }
        scenario = std::move(*parsed.scenario);
    }
    options.consumerKey = Env("KALVEX_CONSUMER_KEY");
    options.consumerSecret = Env("KALVEX_CONSUMER_SECRET");
    if (!quiet) {
        // The request line only: headers (the Authorization above all) are never printed.
        options.onRequest = [](const demo::RecordedRequest& request) {
            std::string line = request.requestLine + " -> " +
                               (request.statusLine.empty() ? "(no answer)" : request.statusLine) +
                               "\n";
            // The line is built whole and written in one call, so lines from requests answered at
            // the same time do not mix. The flush makes it appear at once even when the output is
            // a pipe.
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
        };
    }

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t signals;
    // This must come before the server is created. New threads inherit the signal mask of the
    // thread that starts them, and a thread with these signals unblocked could take SIGINT and end
    // the process before Stop runs.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    demo::DemoServer server(options, std::move(scenario));
    // The cast loses nothing, since ParseInt has limited the port to 0 through 65535.
    if (!server.Start(static_cast<uint16_t>(port))) {
        std::cerr << "kalvex-demo-server: cannot listen on " << options.bindAddress << " port "
                  << port
                  << (options.tlsCertificateFile.empty()
                          ? " (it needs a numeric loopback address and a free port)\n"
                          : " (it needs a numeric loopback address, a free port, and a readable "
                            "certificate with its matching key)\n");
        return 1;
    }
    // The local scenario was moved into the server and must not be read any more, so the counts
    // below come from the server's own copy.
    const demo::Scenario& served = server.GetScenario();
    std::cout << "kalvex-demo-server: " << (options.tlsCertificateFile.empty() ? "http" : "https")
              << "://" << server.HostAndPort() << "/ serving " << served.members.size()
              << " members, " << served.lists.size() << " lists, " << served.statuses.size()
              << " statuses; the show starts at " << server.ShowStart() << " (in "
              << options.startInSeconds.value_or(served.startInSeconds) << " s)"
              << "; Mastodon API as " << demo::DialectName(options.dialect)
              << (options.consumerKey.empty() ? "; OAuth disabled (no consumer configured)" : "")
              << std::endl;
    int received = 0;
    // Sleeps until one of the two blocked signals is pending and takes it without a handler, so
    // the shutdown below runs as ordinary code on the main thread.
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
