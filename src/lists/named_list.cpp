/*
 * Resolves a name against a fetched reply: a failed reply is answered first, and after that only a
 * single match yields a list, while none or several yield a text for the user.
 */
#include "lists/named_list.h"

#include "core/service/make_list_service.h"
#include "lists/service_lists_fetch.h"
#include "platform/ui_text.h"

#include <QStringList>

std::variant<service::ServiceList, QString> PickNamedList(const service::ServiceListsReply& reply,
                                                          const QString& idOrTitle) {
    if (reply.outcome != lists::UserListsOutcome::kOk) {
        return ListsFailureText(reply);
    }
    const std::vector<service::ServiceList> matching =
        service::MatchLists(reply.lists, idOrTitle.toStdU16String());
    if (matching.size() == 1) {
        return matching.front();
    }
    if (matching.empty()) {
        return UiText::tr("ID または題が「%1」のリストはありません。").arg(idOrTitle);
    }
    // The ids tell equal titles apart: two matches with ids 4 and 9 are shown as "4, 9".
    QStringList ids;
    for (const service::ServiceList& list : matching) {
        ids << QString::fromStdString(list.id);
    }
    // Both values go into one arg() call, so a "%2" inside the title is not taken for the
    // placeholder of the ids.
    return UiText::tr(
               "題が「%1」のリストが複数あります (ID: %2)。\n--list には ID で指定してください。")
        .arg(idOrTitle, ids.join(QStringLiteral(", ")));
}
