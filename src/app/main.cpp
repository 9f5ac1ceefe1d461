// kalvex: plays the statuses of one microblog list on a stage.
#include "platform/settings.h"
#include "shell/kalvex_app.h"

int main(int argc, char** argv) {
    CKalvexApp app(argc, argv);
    if (!app.InitInstance(platform::LoadSettings())) {
        return 1;
    }
    return app.exec();
}
