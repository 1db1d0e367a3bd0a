#include "ui/BusyFeedback.h"

#include "ui/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace ui {

const QString kBusyStatusText = QStringLiteral("其他电脑正在保存，请稍候…");

QString busyRetryQuestion(const QString& file, int waitedSeconds) {
    return QStringLiteral("其他电脑正在使用数据库 %1，已经等了 %2 秒，仍未空出。\n是否重试?")
        .arg(file)
        .arg(waitedSeconds);
}

BusyFeedback::BusyFeedback() {
    data::setBusyObserver(this);
}

BusyFeedback::~BusyFeedback() {
    if (data::busyObserver() == this) data::setBusyObserver(nullptr);
    waitEnded();
}

void BusyFeedback::waitStarted(const QString& /*file*/) {
    if (showing_) return;
    showing_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (window) {
        // A line over the window's foot, painted at once: the event loop does not run while we wait.
        status_ = new QLabel(kBusyStatusText, window);
        status_->setObjectName(QStringLiteral("busyStatus"));
        status_->setAutoFillBackground(true);
        status_->setStyleSheet(
            QStringLiteral("QLabel { background: #ffffe1; border-top: 1px solid #a0a0a0;"
                           " padding: 3px 8px; }"));
        status_->adjustSize();
        status_->setGeometry(0, window->height() - status_->height(), window->width(), status_->height());
        status_->show();
        status_->raise();
        status_->repaint();
    }
    // Statements the data layer does not run itself never say that their wait ended; once events run
    // again, nothing waits any more.
    QTimer::singleShot(0, &context_, [this] { waitEnded(); });
}

void BusyFeedback::waitEnded() {
    if (!showing_) return;
    showing_ = false;
    delete status_.data();
    QApplication::restoreOverrideCursor();
}

bool BusyFeedback::retryAfterLongWait(const QString& file, int waitedSeconds) {
    waitEnded();
    return dialogs().message(busyRetryQuestion(file, waitedSeconds), QStringLiteral("信息"),
                             Dialogs::Icon::Question,
                             {Dialogs::Button::Yes, Dialogs::Button::No}) == Dialogs::Button::Yes;
}

}  // namespace ui
