/*
 * Stands in for a browser with one hand-built HTTP GET, and reads back the bytes and permission
 * bits of files.
 */
#include "support/browser_page.h"

#include "core/net/http.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

std::optional<std::string> OpenPage(const QString& address) {
    const QUrl url(address);
    // The address must name its port: QUrl::port() gives -1 without one, which would land in the
    // host string.
    const std::string host = url.host().toStdString() + ":" + std::to_string(url.port());
    const std::string request = "GET " + url.path().toStdString() + "?" +
                                url.query(QUrl::FullyEncoded).toStdString() +
                                " HTTP/1.1\r\nHost: " + host +
                                // A browser always says who it is.
                                "\r\nUser-Agent: Mozilla/5.0 (Kalvex test browser)"
                                "\r\nConnection: close\r\n\r\n";
    const net::Answer answer = net::Exchange(host, request);
    if (answer.receiveFailed) {
        return std::nullopt;
    }
    return std::string(answer.Bytes());
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned Mode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    // The mask drops the file type, so a regular file's 0100600 comes back as 0600.
    return info.st_mode & 07777;
}
