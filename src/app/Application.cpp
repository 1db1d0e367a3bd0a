#include "app/Application.h"

#include "app/TForm1.h"
#include "data/DbError.h"
#include "ui/Dialogs.h"

#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <exception>
#include <memory>
#include <new>

namespace app {

namespace {

// Installed on the application: each line edit, as it is first polished (before it is first shown),
// gets the rule that a zero character ends the text typed into it.
class TypedTextGuard : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) watch(edit);
        return false;
    }

  private:
    static void watch(QLineEdit* edit) {
        static const char* const kWatched = "typedTextEndsAtZero";
        if (edit->property(kWatched).toBool()) return;
        edit->setProperty(kWatched, true);
        // QLineEdit says textEdited before textChanged; the windows listen to either. Cutting once the
        // last textChanged listener has run means both signals end on the cut text for everyone. Only
        // the text an edit by the user brought is cut: a text shown from the data stays as it is.
        auto typed = std::make_shared<QString>();
        QObject::connect(edit, &QLineEdit::textEdited, edit, [typed](const QString& text) {
            *typed = text.contains(QChar(0)) ? text : QString();
        });
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, typed](const QString& text) {
            if (typed->isEmpty() || text != *typed) return;
            typed->clear();
            const QString cut = text.left(text.indexOf(QChar(0)));
            const int cursor = std::min(edit->cursorPosition(), int(cut.size()));
            edit->setText(cut);
            edit->setCursorPosition(cursor);
            emit edit->textEdited(cut);
        });
    }
};

QString limited(QString text) {
    constexpr int kLongest = 500;  // a what() of megabytes would make a window nobody can read
    if (text.size() > kLongest) text = text.left(kLongest) + QStringLiteral("…");
    return text;
}

}  // namespace

std::unique_ptr<QObject> endTypedTextAtZero() {
    auto guard = std::make_unique<TypedTextGuard>();
    if (qApp) qApp->installEventFilter(guard.get());
    return guard;
}

Application::Application() : typedTextGuard_(endTypedTextAtZero()) {
    form_ = std::make_unique<TForm1>();
    form_->createSubsystems();
}

Application::~Application() {
    form_.reset();
}

bool Application::start() {
    return form_->startUp();
}

// --- the action's edge -----------------------------------------------------------------------------------

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        tellCurrentException();
        return false;
    }
}

void ProgramApplication::tellCurrentException() {
    // Telling runs the message box's own event loop: an action that throws again meanwhile (a window
    // that throws on every repaint) is not told on top of it, else the boxes would pile up for ever.
    static bool telling = false;
    if (telling) {
        qWarning("操作没有完成（提示框打开时又发生了错误）");
        return;
    }
    telling = true;
    const QString prefix = QStringLiteral("操作没有完成：");
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            ui::dialogs().error(prefix +
                                QStringLiteral("要处理的内容太大，内存不够。请减少输入的内容后再试。"));
        } catch (const data::Refusal& e) {
            ui::dialogs().warn(limited(e.text()));
        } catch (const data::DbError& e) {
            ui::dialogs().error(prefix + limited(e.text()));
        } catch (const std::exception& e) {
            ui::dialogs().error(prefix + limited(QString::fromUtf8(e.what())));
        } catch (...) {
            ui::dialogs().error(prefix + QStringLiteral("发生了无法识别的错误。"));
        }
    } catch (...) {
        // Telling failed too (no memory even for the message box): the action has ended all the same.
        qWarning("操作没有完成，提示也无法显示");
    }
    telling = false;
}

}  // namespace app
