/*
 * Carries values between controls and dataset rows. settle takes each dataset back to browse mode
 * and shows why it could not. settleBeforeClosing first has every dataset take its controls'
 * values and drop new rows nobody typed into, then asks one question for all rows still changed.
 * FieldBinding ties a QLineEdit to one field: dataset signals refresh its text, typing passes the
 * text to the row through setField, and leaving the edit stores the row through settle. bindField
 * creates the binding as a child of the edit, so it is deleted with the edit.
 */
#include "ui/EditProtocol.h"

#include "data/Dataset.h"
#include "data/DbError.h"
#include "ui/Dialogs.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>

namespace ui {

// Stops at the first dataset that fails, so later ones are not settled: with [a, b], a refusal
// from a leaves b as it was. Null entries are skipped.
bool settle(const QList<data::Dataset*>& datasets) {
    for (data::Dataset* d : datasets) {
        if (!d) continue;
        try {
            if (!d->checkBrowseMode()) return false;
        } catch (const data::Refusal& r) {
            dialogs().warn(r.text());
            return false;
        } catch (const data::DbError& e) {
            dialogs().error(e.text());
            return false;
        }
    }
    return true;
}

// updateRecord comes first so the text still in the controls reaches the row before isModified is
// read. Cancelling untouched inserts keeps an empty new row from raising the question: with one
// untouched insert and one edited row, the question is asked once, for the edited row only.
bool settleBeforeClosing(const QList<data::Dataset*>& datasets) {
    QList<data::Dataset*> pending;
    for (data::Dataset* d : datasets) {
        if (!d) continue;
        if (!d->updateRecord()) return false;
        if (d->isUntouchedInsert()) d->cancel();
        if (d->isModified()) pending << d;
    }
    if (pending.isEmpty()) return true;
    const auto answer = dialogs().message(kSaveQuestion, QStringLiteral("信息"), Dialogs::Icon::Question,
                                          {Dialogs::Button::Yes, Dialogs::Button::No, Dialogs::Button::Cancel});
    // Any answer other than Cancel or Yes drops every pending row; Yes may still return false when
    // settle fails, and the window stays open.
    if (answer == Dialogs::Button::Cancel) return false;
    if (answer == Dialogs::Button::Yes) return settle(pending);
    for (data::Dataset* d : pending) d->cancel();
    return true;
}

namespace {

// Keeps one edit and one field in step; lives as the edit's child.
class FieldBinding : public QObject {
  public:
    // Parented to the edit, so it is deleted with the edit. Every dataset signal that can change
    // the shown value is routed to show().
    FieldBinding(QLineEdit* edit, data::Dataset* dataset, const QString& field)
        : QObject(edit), edit_(edit), dataset_(dataset), field_(field) {
        for (auto signal : {&data::Dataset::opened, &data::Dataset::closed, &data::Dataset::removed})
            connect(dataset, signal, this, &FieldBinding::show);
        connect(dataset, &data::Dataset::posted, this, &FieldBinding::show);
        connect(dataset, &data::Dataset::currentRowChanged, this, &FieldBinding::show);
        connect(dataset, &data::Dataset::stateChanged, this, &FieldBinding::show);
        // Only this field's changes refresh the edit; names are compared case-insensitively.
        connect(dataset, &data::Dataset::fieldChanged, this, [this](int, const QString& f) {
            if (f.compare(field_, Qt::CaseInsensitive) == 0) show();
        });
        connect(edit, &QLineEdit::textEdited, this, [this] {
            handOver();
            // A value put in from outside (a drop-down) while the user is elsewhere is stored at once:
            // nothing else would tell the row to go.
            if (!edit_->hasFocus()) store();
        });
        // Gives the dataset handOver for this edit; its false result means setField threw.
        dataset->addEditor(edit, [this] { return handOver(); });
        edit->installEventFilter(this);
        show();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == edit_ && event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus lost because the window was deactivated or a popup opened does not store, so
            // switching windows or opening a menu leaves the row in edit.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) store();
        }
        // The event always passes on; the filter never consumes it.
        return QObject::eventFilter(watched, event);
    }

  private:
    // dataset_ is a QPointer, so a destroyed dataset reads as null and counts as no row.
    bool onRow() const { return dataset_ && dataset_->isOpen() && dataset_->currentRow() >= 0; }

    void show() {
        const QString text = onRow() ? dataset_->text(field_) : QString();
        if (edit_->text() != text) edit_->setText(text);  // an unchanged text keeps the cursor
    }

    // True means nothing was refused: off a row, or with either side read-only, there is nothing
    // to pass. An unchanged text skips setField, so focus alone starts no edit.
    bool handOver() {
        if (!onRow() || edit_->isReadOnly() || dataset_->isReadOnly()) return true;
        if (edit_->text() == dataset_->text(field_)) return true;
        try {
            dataset_->setField(field_, edit_->text());
        } catch (const data::DbError& e) {
            dialogs().error(e.text());
            return false;
        }
        return true;
    }

    void store() {
        // Only a changed row is settled; settle has already told the user about any failure.
        if (dataset_ && dataset_->isModified()) settle({dataset_});
    }

    QLineEdit* edit_;
    QPointer<data::Dataset> dataset_;
    QString field_;
};

}  // namespace

void bindField(QLineEdit* edit, data::Dataset* dataset, const QString& field) {
    new FieldBinding(edit, dataset, field);
}

}  // namespace ui
