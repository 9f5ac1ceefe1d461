/*
 * Shows which server and account are in use and closes with the user's choice in m_choice. The
 * constructor builds the controls and picks the first account text. The first showEvent starts the
 * fetch on a worker if there is a token and the service can look up its account, and ShowAccount
 * turns the reply into the final text. Buttons set m_choice before ending the dialog, and
 * accepting or rejecting passes through done(), which stops a fetch still out.
 */
#include "oauth/dlg_account.h"

#include "platform/ui_text.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString FromUtf16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

}  // namespace

CDlgAccount::CDlgAccount(std::shared_ptr<const service::ListService> service,
                         const platform::Settings& settings, std::optional<std::string> token,
                         QWidget* parent)
    : QDialog(parent),
      m_service(std::move(service)),
      m_settings(settings),
      m_token(std::move(token)) {
    setWindowTitle(UiText::tr("サーバーとアカウント"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_serverLine = new QLabel(QString::fromStdString(settings.apiHost), this);
    m_serverLine->setTextFormat(Qt::PlainText);
    m_serverLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(UiText::tr("サーバー"), m_serverLine);
    m_accountLine = new QLabel(this);
    m_accountLine->setObjectName(QStringLiteral("accountLine"));
    // A display name is the account's own text: never markup.
    m_accountLine->setTextFormat(Qt::PlainText);
    m_accountLine->setWordWrap(true);
    form->addRow(UiText::tr("アカウント"), m_accountLine);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    m_switchButton =
        buttons->addButton(UiText::tr("別のサーバーへ切り替え…"), QDialogButtonBox::ActionRole);
    m_signOutButton = buttons->addButton(UiText::tr("サインアウト"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(UiText::tr("閉じる"), QDialogButtonBox::RejectRole);
    // Return closes the dialog without a choice, so neither switching nor signing out happens by a
    // stray key.
    close->setDefault(true);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 56);

    // Signing out forgets a token kept per server: only where the service
    // signs in with a code (the version-1 PIN keeps its own store).
    const bool signsOut = m_service->SignInWithCode() != nullptr && m_token.has_value();
    // A token from a service without SignInWithCode() leaves this button off, as does having no
    // token at all.
    m_signOutButton->setEnabled(signsOut);
    if (!m_token) {
        m_accountLine->setText(UiText::tr("サインインしていません"));
    } else if (m_service->AccountOfToken() == nullptr) {
        // With no AccountOfToken() there is nobody to ask for a name. showEvent skips the fetch on
        // the same test, so this text is final.
        m_accountLine->setText(UiText::tr("サインイン済み"));
    } else {
        // A placeholder until ShowAccount replaces it. This branch and the test in showEvent must
        // agree, or the line would wait for a fetch that was not started.
        m_accountLine->setText(UiText::tr("アカウントを確かめています…"));
    }

    connect(m_switchButton, &QPushButton::clicked, this, [this] {
        // Set before accept(), because the caller reads m_choice once the dialog has ended. The
        // close button and Escape go through reject() and leave it at kNone.
        m_choice = Choice::kSwitchServer;
        QDialog::accept();
    });
    connect(m_signOutButton, &QPushButton::clicked, this, [this] {
        m_choice = Choice::kSignOut;
        QDialog::accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgAccount::showEvent(QShowEvent* event) {
    if (!m_fetchStarted && m_token && m_service->AccountOfToken() != nullptr) {
        // A dialog can be shown more than once, for example after being hidden. The flag keeps the
        // request to a single one.
        m_fetchStarted = true;
        // The work captures copies of the service pointer, limits and token, so it does not touch
        // the dialog's members from the worker. Only the result handler uses `this`.
        m_fetch.Start<service::AccountReply>(
            [service = m_service, limits = platform::ExchangeLimitsFor(m_settings),
             token = *m_token](const platform::TaskControl& control) {
                net::ExchangeLimits bounded = limits;
                // The stop flag belongs to the running task, so it can be attached only here, on a
                // copy of the limits.
                bounded.stop = &control.stop;
                service::Credentials credentials;
                credentials.token = token;
                return service->AccountOfToken()->VerifyAccount(credentials, bounded);
            },
            [this](service::AccountReply reply) { ShowAccount(reply); });
    }
    QDialog::showEvent(event);
}

void CDlgAccount::ShowAccount(const service::AccountReply& reply) {
    using Outcome = service::AccountReply::Outcome;
    switch (reply.outcome) {
        case Outcome::kOk:
            // A display name "Ann" with acct "ann" reads "Ann (@ann)".
            m_accountLine->setText(FromUtf16(reply.displayName) + QStringLiteral(" (@") +
                                   FromUtf16(reply.acct) + QStringLiteral(")"));
            return;
        case Outcome::kTokenRejected:
            m_accountLine->setText(UiText::tr("サーバーがアクセストークンを拒否しました。"));
            return;
        case Outcome::kFailed: {
            QString text = UiText::tr("アカウントを読めませんでした");
            // The connection's own reason wins over the general message. With both empty, the text
            // stands without brackets.
            const std::string& detail =
                reply.failureReason.empty() ? reply.message : reply.failureReason;
            if (!detail.empty()) {
                text += QStringLiteral(" (") + UiText::FromCore(detail) + QStringLiteral(")");
            }
            m_accountLine->setText(text);
            return;
        }
        // A stopped fetch has nothing to report, so the line keeps its text.
        case Outcome::kStopped:
            return;
    }
}

void CDlgAccount::done(int result) {
    // QDialog's accept() and reject() both end in done(), so stopping here covers the buttons,
    // Escape and the window's close button.
    m_fetch.Stop();
    QDialog::done(result);
}
