/*
 * Lets the user pick a server, tests the pick and saves it. The constructor fills the boxes from
 * the current settings, and ShowChoice enables the boxes of the selected kind. OnOK then takes one
 * of two paths: a version-1 entry is checked locally and goes straight to Keep, while a Mastodon
 * address goes to a worker whose result reaches Keep through ApplyCheck. Keep saves first and only
 * then sets m_chosen and closes. HoldOk(true) must be matched by one HoldOk(false), given by the
 * result handler or by done().
 */
#include "oauth/dlg_choose_server.h"

#include "core/net/endpoint.h"
#include "platform/ui_text.h"
#include "ui/ok_cancel_row.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using mastodon::InstanceCheck;

// " (reason)" after a text, the reason as the interface shows core texts;
// nothing when there is none.
QString Detail(const std::string& reason) {
    // "timeout" gives " (timeout)". An empty reason gives an empty string, so the sentence around
    // it closes without empty brackets.
    return reason.empty() ? QString()
                          : QStringLiteral(" (") + UiText::FromCore(reason) + QStringLiteral(")");
}

// Both values go into a single arg() call, which replaces %1 and %2 in one pass. With chained
// calls, a "%2" inside the address would be taken for a placeholder.
QString CheckFailureText(const QString& address, const InstanceCheck& check) {
    switch (check.outcome) {
        case InstanceCheck::Outcome::kCannotConnect:
            return UiText::tr("%1 に接続できませんでした%2。アドレスを確かめてください。")
                .arg(address, Detail(check.reason));
        case InstanceCheck::Outcome::kTlsFailed:
            return UiText::tr("%1 と安全に接続できませんでした: %2")
                .arg(address, UiText::FromCore(check.reason));
        case InstanceCheck::Outcome::kNoAnswer:
            return UiText::tr("%1 から応答がありませんでした%2。")
                .arg(address, Detail(check.reason));
        case InstanceCheck::Outcome::kServerError:
            return UiText::tr(
                       "%1 はいま応答できません: %2。しばらくしてからもう一度試してください。")
                .arg(address, UiText::FromCore(check.reason));
        case InstanceCheck::Outcome::kNotInstance:
            return UiText::tr(
                       "%1 は Mastodon API のサーバーではないようです "
                       "(インスタンスの情報を返しません)。")
                .arg(address);
        // ApplyCheck handles these two outcomes before it asks for a text. They are listed, with
        // no default, so that a compiler can warn when a new outcome has no case.
        case InstanceCheck::Outcome::kInstance:
        case InstanceCheck::Outcome::kStopped:
            break;
    }
    return {};
}

}  // namespace

CDlgChooseServer::CDlgChooseServer(const platform::Settings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(UiText::tr("あなたのサーバー"));
    BuildControls();
    // Until a service is configured this is false whatever the kind says, so a first run opens on
    // the Mastodon choice with an empty address.
    const bool version1 =
        settings.serviceConfigured && settings.service == service::ServiceKind::kVersion1;
    if (settings.serviceConfigured && !version1) {
        m_addressBox->setText(QString::fromStdString(settings.apiHost));
    }
    // The host box is filled for either kind, so switching to version 1 starts from the default
    // host instead of an empty box.
    m_apiHostBox->setText(
        QString::fromStdString(version1 ? settings.apiHost : platform::kDefaultApiHost));
    if (version1) {
        // The secret is not filled in. OnOK refuses an empty one, so it has to be typed again even
        // to keep the same server.
        m_consumerKeyBox->setText(QString::fromStdString(settings.consumerKey));
    }
    (version1 ? m_version1Choice : m_mastodonChoice)->setChecked(true);
    // Needed although toggled is connected: checking the version-1 button leaves the Mastodon
    // button unchecked as it was, so no signal comes and the boxes would stay as built.
    ShowChoice();
}

void CDlgChooseServer::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(UiText::tr("Kalvex が接続するサーバーを選んでください。"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_mastodonChoice =
        new QRadioButton(UiText::tr("Mastodon API のサーバー (Mastodon、GoToSocial など)"), this);
    layout->addWidget(m_mastodonChoice);
    auto* mastodonForm = new QFormLayout;
    m_addressBox = new QLineEdit(this);
    m_addressBox->setObjectName(QStringLiteral("addressBox"));
    m_addressBox->setPlaceholderText(QStringLiteral("mastodon.social"));
    mastodonForm->addRow(UiText::tr("アドレス"), m_addressBox);
    auto* hint = new QLabel(UiText::tr("例: mastodon.social、https://gts.example、"
                                       "この機械のサーバーなら http://127.0.0.1:8080"),
                            this);
    hint->setWordWrap(true);
    mastodonForm->addRow(QString(), hint);
    layout->addLayout(mastodonForm);

    m_version1Choice = new QRadioButton(UiText::tr("バージョン 1 API"), this);
    layout->addWidget(m_version1Choice);
    auto* version1Form = new QFormLayout;
    m_apiHostBox = new QLineEdit(this);
    m_apiHostBox->setObjectName(QStringLiteral("apiHostBox"));
    version1Form->addRow(UiText::tr("API ホスト"), m_apiHostBox);
    m_consumerKeyBox = new QLineEdit(this);
    m_consumerKeyBox->setObjectName(QStringLiteral("consumerKeyBox"));
    version1Form->addRow(UiText::tr("コンシューマーキー"), m_consumerKeyBox);
    m_consumerSecretBox = new QLineEdit(this);
    m_consumerSecretBox->setObjectName(QStringLiteral("consumerSecretBox"));
    m_consumerSecretBox->setEchoMode(QLineEdit::Password);
    version1Form->addRow(UiText::tr("コンシューマーシークレット"), m_consumerSecretBox);
    layout->addLayout(version1Form);

    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_statusLine->setWordWrap(true);
    // Server texts and what the user typed are shown as they are: never markup.
    m_statusLine->setTextFormat(Qt::PlainText);
    // Reserves three text lines, so that a longer message does not shift the layout.
    m_statusLine->setMinimumHeight(m_statusLine->fontMetrics().lineSpacing() * 3);
    layout->addWidget(m_statusLine);

    const OkCancelRow row = MakeOkCancelRow(this);
    m_okButton = row.ok;
    layout->addWidget(row.box);
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);

    // The button calls OnOK directly, and the accept() override leads there too, so an entry is
    // tested whichever way the dialog is accepted.
    connect(row.ok, &QPushButton::clicked, this, &CDlgChooseServer::OnOK);
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Listening to one button is enough. The two share a parent and exclude each other, so a
    // change of choice in either direction toggles this one.
    connect(m_mastodonChoice, &QRadioButton::toggled, this, &CDlgChooseServer::ShowChoice);
}

void CDlgChooseServer::ShowChoice() {
    const bool mastodon = m_mastodonChoice->isChecked();
    // The boxes are enabled before the focus moves, since a disabled box cannot take it. Disabled
    // boxes keep their text, so switching back loses nothing.
    m_addressBox->setEnabled(mastodon);
    m_apiHostBox->setEnabled(!mastodon);
    m_consumerKeyBox->setEnabled(!mastodon);
    m_consumerSecretBox->setEnabled(!mastodon);
    (mastodon ? m_addressBox : m_apiHostBox)->setFocus();
}

// Qt keeps override cursors on a stack for the whole application. An unmatched hold would leave
// the wait cursor showing after the dialog has closed.
void CDlgChooseServer::HoldOk(bool held) {
    m_okButton->setEnabled(!held);
    if (held) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CDlgChooseServer::done(int result) {
    // A check still out means its hold is still in place, so it is released here. Without a check
    // there is no cursor of this dialog to take back.
    if (m_check.Running()) {
        m_check.Stop();
        HoldOk(false);
    }
    QDialog::done(result);
}

void CDlgChooseServer::OnOK() {
    // accept() can arrive while OK is disabled. A second check would add another hold and compete
    // with the first.
    if (m_check.Running()) {
        return;
    }
    if (m_version1Choice->isChecked()) {
        const QString host = m_apiHostBox->text().trimmed();
        const QString key = m_consumerKeyBox->text().trimmed();
        const QString secret = m_consumerSecretBox->text().trimmed();
        // Only tests that the host can be parsed as an endpoint; no request is sent.
        if (!net::ParseEndpoint(host.toStdString())) {
            m_statusLine->setText(UiText::tr("API ホストとして読めません: %1").arg(host));
            return;
        }
        if (key.isEmpty() || secret.isEmpty()) {
            m_statusLine->setText(
                UiText::tr("コンシューマーキーとコンシューマーシークレットを入力してください。"));
            return;
        }
        Keep({service::ServiceKind::kVersion1, host.toStdString(), key.toStdString(),
              secret.toStdString()});
        return;
    }
    const QString typed = m_addressBox->text().trimmed();
    if (typed.isEmpty()) {
        m_statusLine->setText(UiText::tr("サーバーのアドレスを入力してください。"));
        return;
    }
    // The address returned here, not the typed text, is what gets checked, shown and saved.
    const std::optional<std::string> address = mastodon::InstanceAddressOf(typed.toStdString());
    if (!address) {
        m_statusLine->setText(
            UiText::tr("「%1」はサーバーのアドレスとして読めません。"
                       "例: mastodon.social、https://gts.example、http://127.0.0.1:8080")
                .arg(typed));
        return;
    }
    // The hold starts before the task, because the result handler ends it.
    HoldOk(true);
    m_statusLine->setText(UiText::tr("%1 を確認しています…").arg(QString::fromStdString(*address)));
    // Each lambda has its own copy of the address: one for the request, one for the result. Edits
    // to the box meanwhile do not change what is saved.
    m_check.Start<InstanceCheck>(
        [address = *address,
         limits = platform::ExchangeLimitsFor(m_settings)](const platform::TaskControl& control) {
            net::ExchangeLimits bounded = limits;
            bounded.stop = &control.stop;
            return mastodon::CheckInstance(address, bounded);
        },
        [this, address = *address](InstanceCheck check) {
            // Released first, because ApplyCheck may close the dialog through Keep.
            HoldOk(false);
            ApplyCheck(address, check);
        });
}

void CDlgChooseServer::ApplyCheck(const std::string& address, const InstanceCheck& check) {
    // The check was stopped, so there is no verdict to show and nothing to save.
    if (check.outcome == InstanceCheck::Outcome::kStopped) {
        return;
    }
    if (check.outcome != InstanceCheck::Outcome::kInstance) {
        m_statusLine->setText(CheckFailureText(QString::fromStdString(address), check));
        return;
    }
    // A Mastodon choice carries no consumer key or secret, so both stay empty.
    Keep({service::ServiceKind::kMastodon, address, {}, {}});
}

void CDlgChooseServer::Keep(platform::ServerChoice choice) {
    // If saving fails, the dialog stays open with its boxes intact and m_chosen unset, so the user
    // can press OK again.
    if (!platform::SaveServerChoice(m_settings.folders, choice)) {
        m_statusLine->setText(
            UiText::tr("設定ファイル %1 に書き込めませんでした。")
                .arg(QString::fromStdString(platform::SettingsFile(m_settings.folders).string())));
        return;
    }
    m_chosen = std::move(choice);
    // The base class is named on purpose: this class's accept() calls OnOK, which would begin the
    // test again instead of closing.
    QDialog::accept();
}
