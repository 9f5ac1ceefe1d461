/*
 * Walks the user through a code sign-in in two worker steps that share m_exchange. BeginSignIn
 * obtains a client and an authorize page, and ApplyStart stores them in m_pending and opens the
 * browser. OnOK sends the typed code with m_pending, and ApplyFinish either stores the credentials
 * and closes, or reports the failure, or starts over with a new client. m_pending thus tells
 * whether a code can be exchanged yet. Each step holds the buttons, and its result handler or
 * done() releases them.
 */
#include "oauth/get_code_token_dlg.h"

#include "core/service/list_service.h"
#include "platform/ui_text.h"
#include "ui/ui_services.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using service::SignInFinish;
using service::SignInStart;

// Overwrites a held secret before its memory is released.
void Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// A core text with the exchange's reason for a failed connection after it.
QString FailureText(const std::string& message, const std::string& failureReason) {
    // "No connection" with the reason "timeout" gives "No connection (timeout)". Without a reason
    // the message stands alone.
    QString text = UiText::FromCore(message);
    if (!failureReason.empty()) {
        text += QStringLiteral(" (") + UiText::FromCore(failureReason) + QStringLiteral(")");
    }
    return text;
}

}  // namespace

CGetCodeTokenDLG::CGetCodeTokenDLG(std::shared_ptr<const service::ListService> service,
                                   std::string apiHost, const net::ExchangeLimits& limits,
                                   UiServices& ui, QWidget* parent)
    : QDialog(parent),
      m_service(std::move(service)),
      m_apiHost(std::move(apiHost)),
      m_limits(limits),
      m_ui(ui) {
    setWindowTitle(UiText::tr("Get Access Token"));
    BuildControls();
}

CGetCodeTokenDLG::~CGetCodeTokenDLG() {
    Wipe(m_storedClient.clientSecret);
    if (m_pending) {
        Wipe(m_pending->client.clientSecret);
        Wipe(m_pending->codeVerifier);
    }
    if (m_signedIn) {
        Wipe(m_signedIn->clientSecret);
        Wipe(m_signedIn->token);
    }
}

void CGetCodeTokenDLG::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        UiText::tr("ブラウザーで Kalvex を承認し、ページに表示されたコードを入力してください。"),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    auto* instance = new QLabel(QString::fromStdString(m_apiHost), this);
    instance->setTextFormat(Qt::PlainText);
    form->addRow(UiText::tr("サーバー"), instance);
    m_launchBrowserButton = new QPushButton(UiText::tr("Launch Browser"), this);
    // The object name is the control's number as decimal text, here "3011", which is what Button()
    // searches for.
    m_launchBrowserButton->setObjectName(QString::number(kLaunchBrowserButton));
    // Push buttons in a QDialog are auto-default, so Return would press this one while it has the
    // focus. Turned off, Return goes to OK.
    m_launchBrowserButton->setAutoDefault(false);
    form->addRow(QString(), m_launchBrowserButton);
    m_codeBox = new QLineEdit(this);
    m_codeBox->setObjectName(QString::number(kCodeBox));
    form->addRow(UiText::tr("認可コード"), m_codeBox);
    layout->addLayout(form);

    m_statusLine = new QLabel(QStringLiteral("..."), this);
    m_statusLine->setObjectName(QString::number(kStatusLine));
    m_statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_statusLine->setWordWrap(true);
    // Server texts are shown as they came: never read them as markup.
    m_statusLine->setTextFormat(Qt::PlainText);
    layout->addWidget(m_statusLine);

    // The OK row (the dialog has no Cancel: Escape or the window's close
    // button ends it).
    auto* buttons = new QDialogButtonBox(this);
    buttons->setCenterButtons(true);
    m_okButton = buttons->addButton(UiText::tr("OK"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QString::number(kOk));
    m_okButton->setDefault(true);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    connect(m_launchBrowserButton, &QPushButton::clicked, this, &CGetCodeTokenDLG::OnLaunchBrowser);
    connect(m_okButton, &QPushButton::clicked, this, &CGetCodeTokenDLG::OnOK);
}

QPushButton* CGetCodeTokenDLG::Button(int id) const {
    // Only push buttons match: the id of the code box or the status line gives null.
    return findChild<QPushButton*>(QString::number(id));
}

void CGetCodeTokenDLG::setVisible(bool visible) {
    // show(), exec() and open() all come through setVisible(), so the first step starts however
    // the dialog is opened. The flag is set before the call, so neither a later showing nor a
    // nested one starts it again.
    if (visible && !m_initialized) {
        m_initialized = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CGetCodeTokenDLG::OnInitDialog() {
    // Must come before the note is shown, because BeginSignIn writes its own "connecting" text
    // into the status line and would replace it.
    BeginSignIn();
    if (!m_openingNote.isEmpty()) {
        m_statusLine->setText(m_openingNote);
    }
}

// Calls must come in pairs: Qt stacks override cursors for the whole application, and a missing
// release would leave the wait cursor on.
void CGetCodeTokenDLG::HoldButtons(bool held) {
    m_okButton->setEnabled(!held);
    m_launchBrowserButton->setEnabled(!held);
    if (held) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CGetCodeTokenDLG::done(int result) {
    // A step still out has not released its hold, so that is done here. Otherwise the handler has
    // already done it.
    if (m_exchange.Running()) {
        m_exchange.Stop();
        HoldButtons(false);
    }
    QDialog::done(result);
}

void CGetCodeTokenDLG::BeginSignIn() {
    // Besides the first showing, "Launch Browser" and ApplyFinish call this. ApplyFinish does so
    // from a result handler, so the finished task must no longer count as running by then.
    if (m_exchange.Running()) {
        return;
    }
    HoldButtons(true);
    m_statusLine->setText(UiText::tr("サーバーに接続しています…"));
    // The worker gets copies of the stored client and the limits, and shares ownership of the
    // service, so it reads no member of the dialog.
    m_exchange.Start<SignInStart>(
        [service = m_service, limits = m_limits,
         stored = m_storedClient](const platform::TaskControl& control) {
            net::ExchangeLimits bounded = limits;
            bounded.stop = &control.stop;
            // SignInWithCode() is used without a null test. The constructor's caller must pass a
            // service that has it.
            return service->SignInWithCode()->BeginSignIn(stored, bounded);
        },
        [this](SignInStart start) {
            // Released before the result is applied, so that what follows starts with no hold in
            // place.
            HoldButtons(false);
            ApplyStart(std::move(start));
        });
}

void CGetCodeTokenDLG::ApplyStart(SignInStart start) {
    // A failure is shown, and a stopped step passes silently. Neither sets m_pending here, so
    // "Launch Browser" will try the first step again.
    if (start.outcome != SignInStart::Outcome::kOpenBrowser) {
        if (start.outcome == SignInStart::Outcome::kFailed) {
            m_statusLine->setText(UiText::tr("サインインを始められませんでした: %1")
                                      .arg(FailureText(start.message, start.failureReason)));
        }
        return;
    }
    // These copies have to be made before start.pending is moved from below. Keeping the new
    // client in m_storedClient lets a later BeginSignIn offer it instead of registering another.
    if (start.clientRegistered) {
        m_storedClient = start.pending.client;
        // The callback is optional, and calling an empty std::function would throw.
        if (m_clientRegistered) {
            m_clientRegistered(start.pending.client);
        }
    }
    // From here on OnOK accepts a code, and "Launch Browser" reopens this page instead of
    // beginning again.
    m_pending = std::move(start.pending);
    m_authorizeAddress = std::move(start.authorizeAddress);
    m_ui.OpenBrowser(QString::fromStdString(m_authorizeAddress));
    QString text = UiText::tr("ブラウザーに表示されたコードを入力してください。");
    if (!m_openingNote.isEmpty()) {
        text = m_openingNote + QLatin1Char('\n') + text;  // the reason it asks stays in view
    }
    m_statusLine->setText(text);
    m_codeBox->setFocus();
}

void CGetCodeTokenDLG::OnLaunchBrowser() {
    if (!m_pending) {
        BeginSignIn();
        return;
    }
    // The same address is opened again and m_pending is left alone, so a code from the reopened
    // page still belongs to the pending sign-in.
    m_ui.OpenBrowser(QString::fromStdString(m_authorizeAddress));
}

void CGetCodeTokenDLG::OnOK() {
    // With credentials already held there is nothing to exchange. The base accept() is named
    // because this class's own one would come back here.
    if (m_signedIn) {
        QDialog::accept();
        return;
    }
    if (m_exchange.Running()) {
        return;
    }
    const std::string code = m_codeBox->text().trimmed().toStdString();
    // The missing page is reported first: with an empty box and no m_pending, the user is told to
    // launch the browser, not to type a code.
    if (code.empty() || !m_pending) {
        m_statusLine->setText(m_pending ? UiText::tr("コードを入力してください。")
                                        : UiText::tr("認可ページをまだ開けていません。"
                                                     "「Launch Browser」を押してください。"));
        return;
    }
    HoldButtons(true);
    m_statusLine->setText(UiText::tr("コードを確認しています…"));
    // The worker takes a copy of *m_pending and the member stays, so another code can be tried
    // after a rejection.
    m_exchange.Start<SignInFinish>(
        [service = m_service, limits = m_limits, pending = *m_pending,
         code](const platform::TaskControl& control) {
            net::ExchangeLimits bounded = limits;
            bounded.stop = &control.stop;
            return service->SignInWithCode()->FinishSignIn(pending, code, bounded);
        },
        [this](SignInFinish finish) {
            HoldButtons(false);
            ApplyFinish(std::move(finish));
        });
}

void CGetCodeTokenDLG::ApplyFinish(SignInFinish finish) {
    switch (finish.outcome) {
        case SignInFinish::Outcome::kSignedIn:
            // Stored before closing, since the caller reads m_signedIn after the dialog has ended.
            m_signedIn = std::move(finish.credentials);
            QDialog::accept();
            return;
        // m_pending is kept and the dialog stays open, so the user can correct the code and press
        // OK again.
        case SignInFinish::Outcome::kCodeRejected:
            m_statusLine->setText(UiText::tr("コードが受け付けられませんでした: %1")
                                      .arg(FailureText(finish.message, finish.failureReason)));
            return;
        case SignInFinish::Outcome::kClientRejected:
            // The server forgot the client since the page was opened: a new
            // client and a new page.
            m_pending.reset();
            // Cleared so that BeginSignIn does not offer the rejected client again. With m_pending
            // gone too, OnOK refuses codes until a new page is ready.
            m_storedClient = {};
            BeginSignIn();
            // Set after BeginSignIn, which writes its own status text. This explanation stays
            // until ApplyStart reports on the new page.
            m_statusLine->setText(
                UiText::tr("サーバーがアプリケーションの登録を忘れていたため、登録し直します。"
                           "ブラウザーでもう一度承認してください。"));
            return;
        case SignInFinish::Outcome::kFailed:
            // Nothing is reset here, so the same code can be sent again with OK.
            m_statusLine->setText(UiText::tr("サインインできませんでした: %1")
                                      .arg(FailureText(finish.message, finish.failureReason)));
            return;
        case SignInFinish::Outcome::kStopped:
            return;
    }
}
