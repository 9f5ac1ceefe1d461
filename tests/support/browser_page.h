// What the sign-in tests do in a user's place: open the page the program
// sent the browser to, and look at the files it wrote.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

// The answer to a GET of `address` (an http:// address on loopback), whole:
// status line, headers and page; nothing when the exchange failed.
std::optional<std::string> OpenPage(const QString& address);

// A file's bytes ("" when it cannot be read).
std::string ReadAll(const std::filesystem::path& file);

// A file's permission bits, as lstat gives them (the test fails without).
unsigned Mode(const std::filesystem::path& path);
