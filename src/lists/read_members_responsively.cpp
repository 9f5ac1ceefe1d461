#include "lists/read_members_responsively.h"

#include "platform/ui_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

ListMembersRead ReadListMembersResponsively(const platform::Settings& settings,
                                            std::string_view ownerUtf8, std::string_view listUtf8,
                                            const std::function<void(const QString&)>& progress) {
    QEventLoop loop;
    // The stop flag ends the read's waits when the application quits while
    // the members are still coming in.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const QMetaObject::Connection quitting =
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                         [stop, &loop] {
                             stop->store(true);
                             loop.quit();
                         });
    net::ExchangeLimits limits;
    limits.stop = stop.get();

    ListMembersRead read;
    const std::string owner(ownerUtf8);
    const std::string list(listUtf8);
    auto report = [&loop, &progress](uint32_t usersRead, uint32_t memberCount) {
        const QString text =
            UiText::tr("メンバーを読み込み中… %1 / %2").arg(usersRead).arg(memberCount);
        QMetaObject::invokeMethod(&loop, [&progress, text] { if (progress) progress(text); },
                                  Qt::QueuedConnection);
    };
    std::thread reader([&] {
        read = ReadListMembers(settings, owner, list, report, limits);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    stop->store(true);  // a loop that ended on quit: let the reader go
    reader.join();
    QObject::disconnect(quitting);
    // Progress texts still queued for the loop die with it; clear the pane.
    if (progress) {
        progress(QString());
    }
    return read;
}
