// Fetching the signed-in account's lists (Mastodon) on a worker: what the
// list dialog and a list named on the command line ask for. The answer comes
// back on the UI thread; nothing waits for it.
#pragma once

#include "core/service/list_service.h"
#include "platform/background_task.h"
#include "platform/settings.h"

#include <QString>

#include <functional>
#include <string>

class ServiceListsFetch {
  public:
    // Starts fetching the lists of the account that `token` signs in, at the
    // settings' API host; `done` gets the reply on the UI thread. A fetch
    // still running is stopped first.
    void Start(const platform::Settings& settings, std::string token,
               std::function<void(service::ServiceListsReply)> done);
    bool Running() const { return m_task.Running(); }
    // Stops a fetch under way; its reply is dropped.
    void Stop() { m_task.Stop(); }

  private:
    platform::BackgroundTask m_task;
};

// What the user is told of a reply that brought no lists: the server's
// refusal with its status ("Record not found (HTTP 404)"), a transfer error,
// a page that is not the API's, or why the connection failed. Empty for a
// reply with lists and for a stopped fetch.
QString ListsFailureText(const service::ServiceListsReply& reply);
