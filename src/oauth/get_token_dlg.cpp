/*
 * Drives the three sign-in steps, each of which leaves what the next one needs: the request-token
 * step fills two boxes, the launch step copies those boxes into members, and the access-token step
 * sends these members with the PIN. Both network steps build their request text first and hand it
 * to RunStep with a continuation. ReadStepAnswer turns the raw answer into Tokens or nullopt, and
 * on nullopt the continuations leave boxes and members as they were. One exchange runs at a time,
 * with the four buttons held until its answer. OnOK judges the members that the access-token step
 * wrote, not the texts in the boxes.
 */
#include "oauth/get_token_dlg.h"

#include "core/oauth/sign.h"
#include "core/oauth/token_answer.h"
#include "core/oauth/token_request.h"
#include "platform/ui_text.h"
#include "ui/ui_services.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>

namespace {

// Dialog units of the template turned into pixels of the dialog's font: a
// horizontal unit is a quarter of the average character width, a vertical
// unit an eighth of the character height.
class DialogUnits {
  public:
    // The advance covers 52 letters, so dividing by 26 gives twice the average width; adding 1
    // before halving rounds to the nearest pixel. An advance of 338 gives 13, then (13 + 1) / 2 =
    // 7 for an average of 6.5.
    explicit DialogUnits(const QFontMetrics& metrics)
        : m_baseX((metrics.horizontalAdvance(
                       QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                       26 +
                   1) /
                  2),
          m_baseY(metrics.height()) {}

    QRect Rect(int x, int y, int width, int height) const {
        return {X(x), Y(y), X(width), Y(height)};
    }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

  private:
    // Adding half the divisor rounds to the nearest pixel instead of down. With m_baseX 7, 245
    // units become (1715 + 2) / 4 = 429 pixels; with m_baseY 16, 14 vertical units become (224 +
    // 4) / 8 = 28.
    int X(int units) const { return (units * m_baseX + 2) / 4; }
    int Y(int units) const { return (units * m_baseY + 4) / 8; }

    int m_baseX;
    int m_baseY;
};

// Box text to bytes: tokens, secrets and PINs are ASCII; a character beyond
// Latin-1 becomes "?" rather than an unrelated byte.
std::string BoxBytes(const QLineEdit* box) {
    return box->text().toLatin1().toStdString();
}

// Bytes to box text, each byte one character.
QString BoxText(std::string_view bytes) {
    // Latin-1 maps byte values 0 to 255 one to one onto the first 256 characters, so BoxBytes is
    // the inverse: byte 0xE9 becomes U+00E9 here and 0xE9 again there.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A missing text counts as empty.
std::string_view TextOf(const std::optional<std::string>& text) {
    // The view borrows the optional's string, so it must not be used after that optional is
    // assigned or reset.
    return text ? std::string_view(*text) : std::string_view();
}

std::string CurrentTimestamp() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return TimestampText(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Overwrites a held secret before its memory is released.
void Wipe(std::optional<std::string>& text) {
    if (text) {
        std::fill(text->begin(), text->end(), '\0');
        text.reset();
    }
}

}  // namespace

CGetTokenDLG::CGetTokenDLG(std::string apiHost, UiServices& ui, QWidget* parent)
    : QDialog(parent), m_apiHost(std::move(apiHost)), m_ui(ui) {
    setWindowTitle(UiText::tr("Get Access Token"));
    BuildControls();
}

// The secrets are wiped here because the members' own destructors would release the memory without
// overwriting it.
CGetTokenDLG::~CGetTokenDLG() {
    Wipe(m_requestTokenSecret);
    Wipe(m_accessTokenSecret);
}

void CGetTokenDLG::BuildControls() {
    // Depends on the dialog's font at construction time. The sizes are fixed from then on, so a
    // later font change does not move the controls.
    const DialogUnits units(fontMetrics());
    setFixedSize(units.Size(350, 286));

    auto label = [&](const QString& text, int y) {
        auto* widget = new QLabel(text, this);
        widget->setGeometry(units.Rect(7, y, 84, 14));
        widget->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };
    // `rect` is in dialog units, not pixels: the label takes its y unconverted and Rect converts
    // it once for each widget. The id becomes the object name, which is how Box finds the control
    // later.
    auto box = [&](int id, const QString& labelText, QRect rect, bool masked) {
        label(labelText, rect.y());
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->setGeometry(units.Rect(rect.x(), rect.y(), rect.width(), rect.height()));
        if (masked) {
            edit->setEchoMode(QLineEdit::Password);
        }
        return edit;
    };
    auto button = [&](int id, const QString& text, QRect rect) {
        auto* push = new QPushButton(text, this);
        push->setObjectName(QString::number(id));
        push->setGeometry(units.Rect(rect.x(), rect.y(), rect.width(), rect.height()));
        // QDialog makes its push buttons auto-default, so a focused one would take over the Enter
        // key; switching this off leaves Enter to the one default button, OK.
        push->setAutoDefault(false);
        return push;
    };

    m_consumerKeyBox = box(kConsumerKeyBox, UiText::tr("Consumer Key"), {98, 7, 245, 15}, true);
    m_consumerSecretBox =
        box(kConsumerSecretBox, UiText::tr("Consumer Secret"), {98, 28, 245, 14}, true);
    m_acquireRequestTokenButton =
        button(kAcquireRequestTokenButton, UiText::tr("Acquire Request Token"), {98, 49, 245, 14});
    m_requestTokenBox =
        box(kRequestTokenBox, UiText::tr("Request Token"), {98, 77, 245, 14}, false);
    m_requestTokenSecretBox =
        box(kRequestTokenSecretBox, UiText::tr("Request Token Secret"), {98, 98, 245, 14}, true);
    m_launchBrowserButton =
        button(kLaunchBrowserButton, UiText::tr("Launch Browser"), {98, 119, 245, 14});
    // The launch step reads the request token boxes, so its button waits for a successful
    // request-token step; the Verifier box in turn waits for the launch step, since there is no
    // PIN before the page is opened.
    m_launchBrowserButton->setEnabled(false);
    m_verifierBox = box(kVerifierBox, UiText::tr("Verifier (PIN)"), {98, 140, 245, 14}, false);
    m_verifierBox->setEnabled(false);
    m_acquireAccessTokenButton =
        button(kAcquireAccessTokenButton, UiText::tr("Acquire Access Token"), {98, 168, 245, 14});
    m_accessTokenBox = box(kAccessTokenBox, UiText::tr("Access Token"), {98, 196, 245, 14}, false);
    m_accessTokenSecretBox =
        box(kAccessTokenSecretBox, UiText::tr("Access Token Secret"), {98, 217, 245, 14}, true);

    m_statusLine = new QLabel(QStringLiteral("..."), this);
    m_statusLine->setObjectName(QString::number(kStatusLine));
    m_statusLine->setGeometry(units.Rect(98, 245, 245, 14));
    m_statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_statusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The status text comes from the server: never read it as markup.
    m_statusLine->setTextFormat(Qt::PlainText);

    m_okButton = button(kOk, UiText::tr("OK"), {133, 266, 84, 13});
    m_okButton->setDefault(true);

    connect(m_acquireRequestTokenButton, &QPushButton::clicked, this,
            &CGetTokenDLG::OnAcquireRequestToken);
    connect(m_launchBrowserButton, &QPushButton::clicked, this, &CGetTokenDLG::OnLaunchBrowser);
    connect(m_acquireAccessTokenButton, &QPushButton::clicked, this,
            &CGetTokenDLG::OnAcquireAccessToken);
    connect(m_okButton, &QPushButton::clicked, this, &CGetTokenDLG::OnOK);
}

// Looks the control up by the object name BuildControls gave it. Searching direct children is
// enough because the controls are created with the dialog as their parent.
QLineEdit* CGetTokenDLG::Box(int id) const {
    return findChild<QLineEdit*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QPushButton* CGetTokenDLG::Button(int id) const {
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Hooks the single point that show(), open() and exec() pass through. The flag is set before
// OnInitDialog runs, so a nested or later call cannot initialize a second time.
void CGetTokenDLG::setVisible(bool visible) {
    if (visible && !m_initialized) {
        m_initialized = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CGetTokenDLG::OnInitDialog() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Must come before the automatic start below, which already draws a nonce.
    SeedNonceGenerator(
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    m_consumerKeyBox->setText(BoxText(m_consumerKey));
    m_consumerSecretBox->setText(BoxText(m_consumerSecret));
    if (m_autoStart) {
        // Returns as soon as the exchange is started, so the dialog appears without waiting for
        // the server.
        AcquireRequestToken(true);
    }
}

// Holding records each button's state and then disables it; releasing restores exactly those
// states. Two holds in a row would record the disabled state as the one to restore, which RunStep
// prevents by refusing to start while an exchange runs. Releasing with nothing held does nothing.
void CGetTokenDLG::HoldButtons(bool held) {
    if (held) {
        m_heldButtons.clear();
        for (QPushButton* button : {m_acquireRequestTokenButton, m_launchBrowserButton,
                                    m_acquireAccessTokenButton, m_okButton}) {
            m_heldButtons.emplace_back(button, button->isEnabled());
            button->setEnabled(false);
        }
        return;
    }
    for (const auto& [button, enabled] : m_heldButtons) {
        button->setEnabled(enabled);
    }
    m_heldButtons.clear();
}

void CGetTokenDLG::done(int result) {
    if (m_exchange.Running()) {
        m_exchange.Stop();
        // Gives the buttons back their earlier states, so that they are usable if the dialog is
        // shown again.
        HoldButtons(false);
    }
    QDialog::done(result);
}

void CGetTokenDLG::RunStep(const std::string& request,
                           std::function<void(std::optional<Tokens>)> then) {
    // A second step during an exchange is dropped, not queued. The automatic start and direct
    // calls reach this point without passing a held button.
    if (m_exchange.Running()) {
        return;
    }
    HoldButtons(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The worker gets copies of its own, so it does not read the dialog's members from another
    // thread.
    const std::string apiHost = m_apiHost;
    const std::string caFile = m_caFile;
    m_exchange.Start<std::optional<std::string>>(
        [apiHost, caFile, request](const platform::TaskControl& control) {
            net::ExchangeLimits limits = oauth::TokenExchangeLimits(&control.stop);
            limits.caFile = caFile;
            return oauth::ExchangeTokenRequest(apiHost, request, limits);
        },
        [this, then = std::move(then)](std::optional<std::string> answer) {
            QApplication::restoreOverrideCursor();
            // The buttons must be released before `then` runs: the request-token continuation
            // enables "Launch Browser", and a later release would put back the disabled state
            // recorded at the start.
            HoldButtons(false);
            then(ReadStepAnswer(answer));
        });
}

// Checks in order of what can be relied on: an answer at all, a readable status line, a success
// status, then the token body. Each failure returns nullopt, and the status line changes only once
// there is something to tell: with no answer or a different protocol version the previous text
// stays.
std::optional<CGetTokenDLG::Tokens> CGetTokenDLG::ReadStepAnswer(
    const std::optional<std::string>& answer) {
    if (!answer) {
        return std::nullopt;  // no connection or no whole answer: nothing changes
    }
    const oauth::TokenStatus status = oauth::ReadTokenStatus(*answer);
    switch (status.check) {
        case oauth::StatusCheck::kNotHttp11:
            return std::nullopt;
        case oauth::StatusCheck::kUnterminated:
            m_statusLine->setText(UiText::tr(kMalformedNote));
            return std::nullopt;
        case oauth::StatusCheck::kRead:
            break;
    }
    const QString statusText = BoxText(status.text);
    m_statusLine->setText(statusText);
    // A refused request ends here with the server's status on show; its body is not parsed for
    // tokens.
    if (!status.IsSuccess()) {
        return std::nullopt;
    }
    const oauth::TokenAnswer parsed = oauth::ParseTokenAnswer(*answer);
    if (parsed.result == oauth::TokenParse::kMalformed) {
        m_statusLine->setText(statusText + QStringLiteral(" \u2014 ") + UiText::tr(kMalformedNote));
        return std::nullopt;
    }
    // Copies the token and secret into strings of their own, so the result does not depend on
    // `answer`, which ends with the callback.
    return Tokens{std::string(parsed.token), std::string(parsed.secret)};
}

void CGetTokenDLG::OnAcquireRequestToken() {
    AcquireRequestToken(false);
}

// Timestamp and nonce are made anew for each attempt, and the same pair goes into the request. The
// continuation fills only the boxes; m_requestToken and m_requestTokenSecret stay as they were
// until the launch step.
void CGetTokenDLG::AcquireRequestToken(bool launchAfter) {
    const std::string timestamp = CurrentTimestamp();
    const std::string nonce = MakeNonce(timestamp);
    RunStep(oauth::RequestTokenRequestText(
                {m_apiHost, m_consumerKey, m_consumerSecret, timestamp, nonce}),
            [this, launchAfter](std::optional<Tokens> tokens) {
                if (!tokens) {
                    return;
                }
                m_requestTokenBox->setText(BoxText(tokens->token));
                m_requestTokenSecretBox->setText(BoxText(tokens->secret));
                m_launchBrowserButton->setEnabled(true);
                if (launchAfter) {
                    OnLaunchBrowser();
                }
            });
}

// Reads the boxes rather than the last answer, so a request token typed or pasted by the user is
// used too. The pair is fixed here because the PIN belongs to the page opened with this token: a
// request token acquired afterwards does not replace it until the next launch.
void CGetTokenDLG::OnLaunchBrowser() {
    m_requestTokenSecret = BoxBytes(m_requestTokenSecretBox);
    m_requestToken = BoxBytes(m_requestTokenBox);
    m_ui.OpenBrowser(QString::fromLatin1(oauth::AuthorizeAddress(m_apiHost, *m_requestToken)));
    m_verifierBox->setEnabled(true);
}

void CGetTokenDLG::OnAcquireAccessToken() {
    m_verifier = BoxBytes(m_verifierBox);
    const std::string timestamp = CurrentTimestamp();
    const std::string nonce = MakeNonce(timestamp);
    oauth::AccessTokenRequest request;
    // Assigns the part shared with the request-token step through the base class; the three fields
    // particular to this step follow. Without an earlier launch step the request token and its
    // secret go out as empty texts.
    static_cast<oauth::TokenRequest&>(request) = {m_apiHost, m_consumerKey, m_consumerSecret,
                                                  timestamp, nonce};
    request.requestToken = TextOf(m_requestToken);
    request.requestTokenSecret = TextOf(m_requestTokenSecret);
    request.verifier = *m_verifier;
    RunStep(oauth::AccessTokenRequestText(request), [this](std::optional<Tokens> tokens) {
        if (!tokens) {
            return;
        }
        m_accessTokenBox->setText(BoxText(tokens->token));
        m_accessTokenSecretBox->setText(BoxText(tokens->secret));
        // Wiped before the assignment, which could otherwise release the old secret's buffer with
        // its contents intact.
        Wipe(m_accessTokenSecret);
        m_accessToken = tokens->token;
        m_accessTokenSecret = tokens->secret;
    });
}

// A failed attempt leaves the members alone, so tokens from an earlier successful one still let
// the dialog close. The base class is named explicitly because this class's accept() calls OnOK
// and would recurse; QDialog::accept() then goes through the done() override.
void CGetTokenDLG::OnOK() {
    if (m_accessToken && !m_accessToken->empty() && m_accessTokenSecret &&
        !m_accessTokenSecret->empty()) {
        QDialog::accept();
    }
}
