// "Get Access Token" for a Mastodon instance: the token dialog of the
// authorization-code flow. As it opens it makes sure the program has a client
// on the instance (checking the stored one, registering one when there is
// none or the server forgot it), then opens the authorize page in the
// browser. The user types the code the page shows; OK (or Return) exchanges
// it for a token and closes the dialog once a token came back, else the
// status line says why and the dialog stays open. Escape cancels.
//
// Each network step runs on a worker: the dialog keeps painting, OK and
// "Launch Browser" are held while a step is out, and closing the dialog stops
// the step. The client secret and the token are never shown or logged.
#pragma once

#include "core/net/exchange_limits.h"
#include "core/service/list_service.h"
#include "platform/background_task.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class UiServices;

class CGetCodeTokenDLG : public QDialog {
    Q_OBJECT

  public:
    enum ControlId : int {
        kOk = 1,
        kLaunchBrowserButton = 3011,
        kCodeBox = 3012,
        kStatusLine = 3016,
    };

    // `service` signs in with a code (its SignInWithCode() is not null) for
    // the instance `apiHost` ("https://host[:port]" or "http://host:port"),
    // shown in the dialog; `limits` bound each step (the dialog adds its stop
    // flag); `ui` opens the authorize page (and must outlive the dialog).
    CGetCodeTokenDLG(std::shared_ptr<const service::ListService> service, std::string apiHost,
                     const net::ExchangeLimits& limits, UiServices& ui, QWidget* parent = nullptr);
    ~CGetCodeTokenDLG() override;

    QLineEdit* CodeBox() const { return m_codeBox; }
    QPushButton* Button(int id) const;
    QLabel* StatusLine() const { return m_statusLine; }
    bool Exchanging() const { return m_exchange.Running(); }

    // Runs once, just before the dialog is first shown: shows m_openingNote
    // and starts the first step (client, then the authorize page).
    void OnInitDialog();
    // Opens the authorize page again; before a page could be made, tries
    // the first step again.
    void OnLaunchBrowser();
    // Exchanges the typed code; closes with OK once the token came back.
    void OnOK();
    void done(int result) override;
    void accept() override { OnOK(); }
    void setVisible(bool visible) override;

    // In: the client stored for this instance (empty when none).
    service::Credentials m_storedClient;
    // In: shown in the status line as the dialog opens (may be empty).
    QString m_openingNote;
    // Runs on the UI thread each time a client was registered, with its id
    // and secret: the caller keeps it, so the instance registers it once.
    std::function<void(const service::Credentials& client)> m_clientRegistered;
    // Out: the client and the token, set when the dialog closed with OK.
    std::optional<service::Credentials> m_signedIn;

  private:
    void BuildControls();
    void BeginSignIn();
    void ApplyStart(service::SignInStart start);
    void ApplyFinish(service::SignInFinish finish);
    void HoldButtons(bool held);

    const std::shared_ptr<const service::ListService> m_service;  // shared with the steps' workers
    const std::string m_apiHost;
    const net::ExchangeLimits m_limits;
    UiServices& m_ui;
    bool m_initialized = false;
    std::optional<service::SignInPending> m_pending;  // the page opened and what the code needs
    std::string m_authorizeAddress;

    QLineEdit* m_codeBox = nullptr;
    QPushButton* m_launchBrowserButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QLabel* m_statusLine = nullptr;
    platform::BackgroundTask m_exchange;
};
