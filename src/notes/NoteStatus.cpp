/*
 * Keeps the status menu's table and carries out its moves. statusMoves builds the table once and
 * returns that same list on each call; statusMenuItems and statusMoveOf read it in order, and the
 * deletion item is appended to the menu but never found as a move. applyStatus writes a move
 * through the note list's dataset, while signBackNote writes the same sign-back fields directly by
 * number for a scanned note. deleteCurrentNote removes a note's lines and header together in one
 * write transaction.
 */
#include "notes/NoteStatus.h"

#include "data/Dataset.h"
#include "data/DateText.h"
#include "data/DbError.h"
#include "data/Sql.h"
#include "data/Transaction.h"
#include "notes/Issuing.h"
#include "users/Rights.h"

namespace notes {

const QList<StatusMove>& statusMoves() {
    // A function-local static, built on the first call; statusMoveOf hands out pointers into it,
    // which stay valid because the list is never changed.
    static const QList<StatusMove> moves{
        {QStringLiteral("未打印 &W"),
         kUnprinted,
         {users::kManagement},
         QStringLiteral("管理权限才能将送货单改为未打印状态,!")},
        {QStringLiteral("已打印 &Y"),
         kPrinted,
         {users::kManagement},
         QStringLiteral("管理权限才能将送货单改为已打印状态,!")},
        {QStringLiteral("已签回 &Q"), kSignedBack, {}, {}, true},
        {QStringLiteral("已过账 &G"), kPosted, users::managementOrFinance(),
         QStringLiteral("管理或财务权限才能将送货单改为已过账状态,!")},
        {QStringLiteral("已收款 &S"), kPaid, users::managementOrFinance(),
         QStringLiteral("管理或财务权限才能将送货单改为已收款状态,!")},
        {QStringLiteral("已作废 &F"),
         kVoided,
         {users::kManagement},
         QStringLiteral("管理权限才能将送货单改为已作废状态,!")},
    };
    return moves;
}

QStringList statusMenuItems() {
    QStringList items;
    for (const StatusMove& m : statusMoves()) items << m.item;
    // The deletion item always comes last, after the six moves.
    return items << kDeleteItem;
}

const StatusMove* statusMoveOf(const QString& item) {
    for (const StatusMove& m : statusMoves())
        if (m.item == item) return &m;
    return nullptr;
}

bool mayChoose(const StatusMove& move, const QString& right) {
    // An empty rights list admits every user, even one whose right is empty; otherwise an empty
    // right never matches, e.g. "" may choose 已签回 but not 已作废.
    if (move.rights.isEmpty()) return true;
    return !right.isEmpty() && move.rights.contains(right);
}

void applyStatus(data::Dataset& notes, const StatusMove& move, const QString& user, const QDateTime& now) {
    if (!notes.isOpen() || notes.currentRow() < 0) return;  // no note: nothing to change, nothing to create
    // edit() is called before the try, so the catch only cancels an edit that has begun, leaving
    // the dataset out of edit mode before rethrowing.
    notes.edit();
    try {
        if (move.signsBack) {
            notes.setField(QStringLiteral("签回人员"), user);
            notes.setField(QStringLiteral("签回时间"), data::isoDateTime(now));
        }
        notes.setField(QStringLiteral("状态"), move.status);
        notes.post();
    } catch (...) {
        notes.cancel();
        throw;
    }
}

std::optional<QString> noteStatus(const QSqlDatabase& db, const QString& number) {
    const QList<QVariantMap> found =
        data::rows(db, data::Statement{QStringLiteral("select 状态 from shd where 送货单号=:sno")}.bind(
                           QStringLiteral("sno"), number));
    // No row gives nullopt; when rows are found, the status of the first returned row is used.
    if (found.isEmpty()) return std::nullopt;
    return data::textOf(found.first().value(QStringLiteral("状态")));
}

bool scanMaySignBack(const QString& status) {
    // Only a printed note qualifies, so scanning a note that is already 已签回 again keeps its first
    // sign-back user and time.
    return status == kPrinted;
}

void signBackNote(const QSqlDatabase& db, const QString& number, const QString& user, const QDateTime& now) {
    data::exec(db, data::Statement{QStringLiteral("update shd set 状态=:zt, 签回人员=:qhry, 签回时间=:qhsj"),
                                   QStringLiteral("where 送货单号=:sno")}
                       .bind(QStringLiteral("zt"), kSignedBack)
                       .bind(QStringLiteral("qhry"), user)
                       .bind(QStringLiteral("qhsj"), data::isoDateTime(now))
                       .bind(QStringLiteral("sno"), number));
}

void deleteCurrentNote(data::Dataset& notes) {
    if (!notes.isOpen() || notes.currentRow() < 0) return;
    const QString number = notes.text(QStringLiteral("送货单号"));
    try {
        // The lines are deleted before the header; a failure in either step leaves both in place.
        data::inWriteTransaction(notes.database(), [&] {
            data::exec(notes.database(), data::Statement{QStringLiteral("delete  from shdsp"),
                                                         QStringLiteral("where 送货单号 =:sno")}
                                             .bind(QStringLiteral("sno"), number));
            notes.remove();  // the header, on the same connection, inside the transaction
        });
    } catch (const data::DbError&) {
        // The rows in memory may no longer be what the rolled-back file holds.
        try {
            // A failed refresh is ignored so that the original error is the one rethrown.
            notes.refresh();
        } catch (const data::DbError&) {
        }
        throw;
    }
}

}  // namespace notes
