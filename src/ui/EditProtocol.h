#pragma once
#include <QList>
#include <QString>

class QLineEdit;
class QWidget;

namespace data {
class Dataset;
}

// The one way from what a control shows to a stored row, shared by every window:
//   - an action (button, accelerator, menu item, tab, row or customer change, printing, searching,
//     closing) first calls settle() on the datasets it reads or moves;
//   - a window that closes, and the program when it ends, call settleBeforeClosing();
//   - an edit that shows one field of a dataset's current row is bound with bindField().
namespace ui {

// Every control attached to the datasets hands over what it shows, a new row nobody typed into is
// dropped, and a changed row is stored. False stops the action: a control refused its value, a rule
// refused the row (told as a warning) or the database did (the user has been told either way).
bool settle(const QList<data::Dataset*>& datasets);

// The question asked when closing with unsaved work.
inline const QString kSaveQuestion = QStringLiteral("您修改了这笔记录,要保存吗?");

// Before a window closes: the controls hand over and untouched new rows go; when a row is still
// pending, asks once (Yes stores, No drops, Cancel stays). False: the window stays open.
bool settleBeforeClosing(const QList<data::Dataset*>& datasets);

// A data-aware edit: shows `field` of the dataset's current row, typing edits the row, and the
// text is handed over by the edit protocol. Leaving the edit, or a value put in from outside (a
// drop-down's pick) while it has no focus, stores the row.
void bindField(QLineEdit* edit, data::Dataset* dataset, const QString& field);

}  // namespace ui
