/*
 * Sees every event of the application through a filter installed at construction. Key presses,
 * mouse presses and input-method events set the flag that restart() clears.
 */
#include "app/InputWatch.h"

#include <QCoreApplication>
#include <QEvent>

namespace app {

InputWatch::InputWatch(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool InputWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::InputMethod:
            touched_ = true;
            break;
        default:
            break;
    }
    // The event always goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

}  // namespace app
