#include "stage/child_view.h"

#include "core/timeline/clock.h"
#include "shell/main_frame.h"
#include "stage/commands.h"
#include "stage/default_icon.h"

CChildView::CChildView(const platform::Settings& settings, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_defaultIcon(MakeDefaultIcon()),
      m_font(std::make_shared<const CardFont>(DefaultCardFontDescription())),
      m_clock(&SystemClock()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    InitPlayback();
}

CChildView::~CChildView() { StopWorkers(); }

void CChildView::StopWorkers() {
    if (m_workers != nullptr) {
        m_workers->Stop();
    }
}

void CChildView::ShowModeText(const QString& text) {
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (m_frame != nullptr) {
                m_frame->SetModeText(text);
            }
            emit CommandStatesChanged();
        },
        Qt::AutoConnection);
}

bool CChildView::IsCommandEnabled(int commandId) const {
    switch (commandId) {
        case command::kUpdateNow:
            return !m_ownerName.empty();
        case command::kStop:
            return m_updateMode.load() == kRealTime;
        case command::kResume:
            return m_updateMode.load() != kRealTime;
        default:
            return true;
    }
}

