// The program's user-visible texts. Every text goes through Qt's
// translation mechanism in one context, "Kalvex", whichever class shows it,
// so that texts can move between classes without touching the translation.
// The source texts are the program's own (Japanese) texts; the English
// catalogue translates them (see ui_language.h).
#pragma once

#include <QCoreApplication>
#include <QString>

#include <span>
#include <string_view>

class UiText {
    Q_DECLARE_TR_FUNCTIONS(Kalvex)

  public:
    // The text to show for a message made by the Qt-free core (UTF-8). A
    // text the catalogue does not hold, such as a server's status line, is
    // shown as it is. A text "<text> (<detail>)" that the catalogue does not
    // hold whole shows each part translated: a TLS failure's reason with
    // OpenSSL's words after it.
    static QString FromCore(std::string_view utf8);

    // Every text the core can hand to the user; lupdate reads them from
    // this table, the code that shows them passes them to FromCore.
    static std::span<const char* const> CoreTexts();
};
