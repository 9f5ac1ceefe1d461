// "Get Access Token": the dialog through which the user authorizes the
// program with the OAuth PIN flow. It gets a request token from the API
// host, opens the authorization page in the browser, takes the PIN the page
// shows and exchanges the request token and PIN for an access token and its
// secret. Each exchange runs on a worker thread: the dialog keeps painting,
// its buttons are held until the answer is shown, and closing the dialog
// stops the exchange.
//
// Secrets (consumer secret, request token secret, access token secret) are
// shown only in masked boxes and are never logged.
#pragma once

#include "platform/background_task.h"

#include <QDialog>

#include <functional>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class UiServices;
class QLineEdit;
class QPushButton;

class CGetTokenDLG : public QDialog {
    Q_OBJECT

  public:
    // Control ids of the dialog's template.
    enum ControlId : int {
        kOk = 1,
        kConsumerKeyBox = 3006,
        kConsumerSecretBox = 3007,
        kAcquireRequestTokenButton = 3008,
        kRequestTokenBox = 3009,
        kRequestTokenSecretBox = 3010,
        kLaunchBrowserButton = 3011,
        kVerifierBox = 3012,
        kAcquireAccessTokenButton = 3013,
        kAccessTokenBox = 3014,
        kAccessTokenSecretBox = 3015,
        kStatusLine = 3016,
    };

    // Told in the status line after the status text when a step is abandoned
    // because the answer could not be read.
    static constexpr char kMalformedNote[] =
        QT_TRANSLATE_NOOP("Kalvex", "応答の形式が正しくないため、この手順を中止しました");

    // `apiHost` ("host" or "host:port") is where the token requests go and
    // where the authorization page is; `ui` opens that page in the browser
    // (and must outlive the dialog).
    CGetTokenDLG(std::string apiHost, UiServices& ui, QWidget* parent = nullptr);
    ~CGetTokenDLG() override;

    // The control with `id` (nullptr for an id of another kind).
    QLineEdit* Box(int id) const;
    QPushButton* Button(int id) const;
    QLabel* StatusLine() const { return m_statusLine; }

    // Runs once, just before the dialog is first shown: seeds this thread's
    // nonce generator with the time, fills the consumer boxes and, with
    // m_autoStart, runs the request-token step and, when it succeeded, the
    // launch step.
    void OnInitDialog();
    // Request-token step: signs and sends "POST /oauth/request_token"; on
    // "200" fills the Request Token boxes and enables "Launch Browser".
    void OnAcquireRequestToken();
    // Launch step: takes the request token and its secret from their boxes,
    // opens the authorization page and enables the Verifier box.
    void OnLaunchBrowser();
    // Access-token step: takes the PIN and sends "POST /oauth/access_token"
    // with the request token the last launch step took; on "200" fills the
    // Access Token boxes and m_accessToken, m_accessTokenSecret.
    void OnAcquireAccessToken();
    // Closes with the OK result only when both access texts are non-empty.
    void OnOK();
    // Whether an exchange is under way (its step ends when the answer is shown).
    bool Exchanging() const { return m_exchange.Running(); }
    // Ends the dialog; an exchange under way is stopped first.
    void done(int result) override;

    void accept() override { OnOK(); }
    void setVisible(bool visible) override;

    std::string m_consumerKey;
    std::string m_caFile;  // a certificate authority for an "https://" API host
    std::string m_consumerSecret;
    std::optional<std::string> m_requestToken;
    std::optional<std::string> m_requestTokenSecret;
    std::optional<std::string> m_verifier;
    std::optional<std::string> m_accessToken;
    std::optional<std::string> m_accessTokenSecret;
    bool m_autoStart = false;

  private:
    struct Tokens {
        std::string token;
        std::string secret;
    };

    void BuildControls();
    // Starts exchanging `request` on a worker and returns at once. When the
    // answer has come, shows the status, reads the token answer and calls
    // `then` with the tokens, or with nullopt when the step ends there (no
    // answer, not "HTTP/1.1", a failed status, or an answer that could not
    // be read).
    void RunStep(const std::string& request, std::function<void(std::optional<Tokens>)> then);
    // The request-token step; `launchAfter`: the launch step follows when
    // it succeeded (the automatic start).
    void AcquireRequestToken(bool launchAfter);
    std::optional<Tokens> ReadStepAnswer(const std::optional<std::string>& answer);
    void HoldButtons(bool held);

    const std::string m_apiHost;
    UiServices& m_ui;
    bool m_initialized = false;

    QLineEdit* m_consumerKeyBox = nullptr;
    QLineEdit* m_consumerSecretBox = nullptr;
    QPushButton* m_acquireRequestTokenButton = nullptr;
    QLineEdit* m_requestTokenBox = nullptr;
    QLineEdit* m_requestTokenSecretBox = nullptr;
    QPushButton* m_launchBrowserButton = nullptr;
    QLineEdit* m_verifierBox = nullptr;
    QPushButton* m_acquireAccessTokenButton = nullptr;
    QLineEdit* m_accessTokenBox = nullptr;
    QLineEdit* m_accessTokenSecretBox = nullptr;
    QLabel* m_statusLine = nullptr;
    QPushButton* m_okButton = nullptr;
    // The buttons' enabled states while an exchange holds them.
    std::vector<std::pair<QPushButton*, bool>> m_heldButtons;
    platform::BackgroundTask m_exchange;
};
