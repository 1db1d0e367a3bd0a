#pragma once
#include "data/BusyWait.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;

namespace ui {

// Shown at the foot of the active window while a statement waits for another copy of the program.
extern const QString kBusyStatusText;  // "其他电脑正在保存，请稍候…"
// Asked (Yes/No, caption "信息") when a statement has waited the whole limit; Yes tries it again.
QString busyRetryQuestion(const QString& file, int waitedSeconds);

// What the user sees while the data layer waits for a file that another copy holds: a wait cursor and
// a status line, then, after the long wait, the question whether to try again (through dialogs()).
// It must not touch the database: it is called from inside the statement that waits. Installs itself
// as the data layer's busy observer while it lives.
class BusyFeedback : public data::BusyObserver {
  public:
    BusyFeedback();
    ~BusyFeedback() override;
    BusyFeedback(const BusyFeedback&) = delete;
    BusyFeedback& operator=(const BusyFeedback&) = delete;

    void waitStarted(const QString& file) override;
    void waitEnded() override;
    bool retryAfterLongWait(const QString& file, int waitedSeconds) override;

    bool isShowing() const { return showing_; }

  private:
    bool showing_ = false;
    QPointer<QLabel> status_;
    QObject context_;  // for the check that the wait is over once events run again
};

}  // namespace ui
