// The view's credentials command (32774).
#include "oauth/credentials_store.h"
#include "platform/message_box.h"
#include "platform/ui_text.h"
#include "stage/child_view.h"

// Loads the credentials from the file or acquires them with the token
// dialog. The fields change under m_mutex, so a worker that copies them
// under the same lock never sees them half changed.
void CChildView::OnOAuth() {
    {
        std::lock_guard lock(m_mutex);
        m_oauthToken.reset();
        m_oauthTokenSecret.reset();
    }
    std::optional<std::string> token;
    std::optional<std::string> tokenSecret;
    const int result = LoadCredentials(tokenSecret, m_settings, QStringLiteral("Ostrelle"),
                                       QStringLiteral("Kalvex"), token, this);
    {
        std::lock_guard lock(m_mutex);
        m_oauthToken = std::move(token);
        m_oauthTokenSecret = std::move(tokenSecret);
    }
    if (result == kCredentialsBroken) {
        platform::ShowMessageBox(UiText::tr("認証情報のファイルが壊れています。"));
    }
}

void CChildView::UseCredentials(std::string token, std::string tokenSecret) {
    std::lock_guard lock(m_mutex);
    m_oauthToken = std::move(token);
    m_oauthTokenSecret = std::move(tokenSecret);
}
