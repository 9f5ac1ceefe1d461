#include "stage/child_view.h"

#include "shell/main_frame.h"
#include "stage/commands.h"
#include "stage/default_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

CChildView::CChildView(const platform::Settings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_defaultIcon(MakeDefaultIcon()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font.setFamily(QStringLiteral("IPAGothic"));
    m_font.setPixelSize(18);
    m_font.setFixedPitch(true);
    m_font.setStyleHint(QFont::TypeWriter);
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &CChildView::OnTimer);
}

CChildView::~CChildView() { StopWorkers(); }

void CChildView::StopWorkers() {}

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

void CChildView::OnSelectList() {}
void CChildView::OnUpdateNow() {}
void CChildView::OnChooseFont() {}
void CChildView::OnStop() {}
void CChildView::OnResume() {}
void CChildView::OnReload() {}
void CChildView::OnTimer() {}

void CChildView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void CChildView::wheelEvent(QWheelEvent* event) { event->accept(); }
void CChildView::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
void CChildView::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }
