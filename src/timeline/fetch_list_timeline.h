// The list timeline fetch: one run brings the chosen list's statuses onto
// the stage and decides the mode and when the next run is due.
#pragma once

#include "timeline/run_environment.h"

#include <optional>
#include <string>

class CChildView;

// The credentials a run signs with, copied from the view on the UI thread
// when the run is started (the credentials command may replace the view's
// while a run is in progress).
struct RunCredentials {
    std::optional<std::string> token;  // none: the request goes out unsigned
    std::string tokenSecret;

    static RunCredentials Of(const CChildView& view);
};

// Runs to completion on the calling thread (a worker, or the UI thread for
// the update-now command). Only one run may be in progress at a time; the
// caller sets m_fetchState around it.
//
// The run reads the list's names, credentials and member table (which no
// one changes while a run is in progress), builds complete status records
// without holding the view's mutex, and links them under it. The timer, the
// mode text and "Server error" go through the UI thread; a message box makes
// the run wait until it is closed or the stop flag is set. When the stop
// flag is set the run ends without changing anything more.
void FetchListTimeline(CChildView& view, const RunEnvironment& environment,
                       const RunCredentials& credentials);
