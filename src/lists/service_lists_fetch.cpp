/*
 * Runs the request for an account's lists as a background task and words its failures for the
 * user. Start prepares everything the worker needs as values or shared ownership, so the task does
 * not depend on the caller's arguments staying alive. The reply goes to the caller's callback,
 * which can pass it to ListsFailureText when the outcome is not kOk.
 */
#include "lists/service_lists_fetch.h"

#include "core/service/make_list_service.h"
#include "platform/ui_text.h"

void ServiceListsFetch::Start(const platform::Settings& settings, std::string token,
                              std::function<void(service::ServiceListsReply)> done) {
    const service::Credentials credentials{{}, {}, std::move(token), {}};
    // Shared ownership lets the task's function keep the service alive after Start has returned.
    const std::shared_ptr<const service::ListService> service = service::MakeListService(
        settings.service, settings.apiHost, service::CardTexts::Source(), credentials);
    const net::ExchangeLimits settingsLimits = platform::ExchangeLimitsFor(settings);
    m_task.Start<service::ServiceListsReply>(
        [service, credentials, settingsLimits](const platform::TaskControl& control) {
            // Each run works on its own copy of the limits, because the stop flag belongs to the
            // task's control and is known only once the task runs.
            net::ExchangeLimits limits = settingsLimits;
            limits.stop = &control.stop;
            // Such a service is answered with kOk and no lists, which the receiver cannot tell
            // from an account that has none.
            if (service->Lists() == nullptr) {
                // A service without account lists has its own list dialogs.
                service::ServiceListsReply none;
                none.outcome = lists::UserListsOutcome::kOk;
                return none;
            }
            return service->Lists()->FetchLists(credentials, limits);
        },
        std::move(done));
}

QString ListsFailureText(const service::ServiceListsReply& reply) {
    switch (reply.outcome) {
        case lists::UserListsOutcome::kOk:
        case lists::UserListsOutcome::kStopped:
            return {};
        case lists::UserListsOutcome::kNoConnection: {
            QString text = UiText::tr("サーバーに接続できませんでした。");
            // The reason, when there is one, goes on a line of its own below the general sentence.
            if (!reply.failureReason.empty()) {
                text += QStringLiteral("\n") + UiText::FromCore(reply.failureReason);
            }
            return text;
        }
        case lists::UserListsOutcome::kTransferError:
            return UiText::tr("通信エラー");
        case lists::UserListsOutcome::kBusy:
            return UiText::tr("Busy?");
        case lists::UserListsOutcome::kBadStatus: {
            // The server's own words take precedence; the status line is used only when there are
            // none.
            const std::string& text =
                reply.serverError.empty() ? reply.statusLine : reply.serverError;
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
    }
    // Reached only by a value that none of the cases names; it gives no text, like a stopped
    // fetch.
    return {};
}
