/*
 * Decides whether the current user may administer every user, and writes the lines of the user
 * log. mayAdminister passes for a holder of 管理, or for anyone when no row holds 管理, while
 * isLastManagement finds the single row that must keep it. The text builders turn a change, an
 * addition, a deletion or a refusal into a log line. logUserEvent stores that line with the
 * current time and the acting user's name.
 */
#include "users/UserAdmin.h"

#include "data/DataHub.h"
#include "data/DateText.h"
#include "data/Environment.h"
#include "data/Sql.h"
#include "ui/Dialogs.h"
#include "users/Rights.h"

namespace users {

namespace {
QString shownRight(const QString& right) {
    // An empty right is logged as （无） and other empty texts as （空）, so that a line still reads
    // whole when a value is blank.
    return right.isEmpty() ? QStringLiteral("（无）") : right;
}
QString shownText(const QString& text) {
    return text.isEmpty() ? QStringLiteral("（空）") : text;
}
}  // namespace

bool mayAdminister(const data::DataHub& hub) {
    if (hasRight(hub, {kManagement})) return true;
    // Without a connection the count cannot be taken, so only a held 管理 lets the user administer.
    if (!hub.cnn.isOpen()) return false;
    return data::scalar(hub.cnn,
                        data::Statement{QStringLiteral("select count(*) from usertable where 权限='管理'")})
               .toInt() == 0;
}

bool isLastManagement(const QSqlDatabase& db, const QVariant& id) {
    // An unknown id gives no row, and a null value, which reads as false: such a row is never the
    // last holder.
    const QVariant holds = data::scalar(
        db, data::Statement{QStringLiteral("select 权限='管理' from usertable where id=:id")}.bind(
                QStringLiteral("id"), id));
    if (!holds.toBool()) return false;
    // For example, if rows 3 and 7 hold 管理, asking about 3 counts one other holder, so the answer
    // is false; once 7 loses the right, the answer for 3 is true.
    return data::scalar(db, data::Statement{QStringLiteral("select count(*) from usertable"),
                                            QStringLiteral("where 权限='管理' and id<>:id")}
                                .bind(QStringLiteral("id"), id))
               .toInt() == 0;
}

QStringList changesOf(const UserValues& before, const UserValues& after, bool passwordChanged) {
    QStringList out;
    if (after.name != before.name)
        out << QStringLiteral("用户 %1 改名为 %2").arg(shownText(before.name), shownText(after.name));
    // Lines after a rename use the new name: a rename of a to b that also changes the job gives
    // "用户 a 改名为 b", then "用户 b 的职务由 …".
    const QString who = after.name;
    if (after.right != before.right)
        out << QStringLiteral("用户 %1 的权限由 %2 改为 %3")
                   .arg(who, shownRight(before.right), shownRight(after.right));
    if (after.job != before.job)
        out << QStringLiteral("用户 %1 的职务由 %2 改为 %3")
                   .arg(who, shownText(before.job), shownText(after.job));
    if (passwordChanged) out << QStringLiteral("用户 %1 的密码已修改").arg(who);
    return out;
}

QString addedText(const UserValues& user) {
    return QStringLiteral("增加用户 %1，权限 %2").arg(user.name, shownRight(user.right));
}

QString deletedText(const UserValues& user) {
    return QStringLiteral("删除用户 %1，权限 %2").arg(user.name, shownRight(user.right));
}

QString refusedText(const QString& refusal) {
    return QStringLiteral("被拒绝：") + refusal;
}

void logUserEvent(const QSqlDatabase& db, const QString& actor, const QString& what) {
    data::exec(db, data::Statement{QStringLiteral("insert into userlog (时间, 用户, 内容)"),
                                   QStringLiteral("values (:at, :who, :what)")}
                       .bind(QStringLiteral("at"), data::isoDateTime(data::now()))
                       .bind(QStringLiteral("who"), actor)
                       .bind(QStringLiteral("what"), what));
}

void logRefusal(const data::DataHub& hub, const QString& refusal) {
    if (!hub.cnn.isOpen()) return;  // nothing to write to: the refusal is all there is
    try {
        // The line is written under the name of the current user, the one who was refused.
        logUserEvent(hub.cnn, currentUserName(hub), refusedText(refusal));
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
    }
}

QStringList userLogStatement() {
    // The newest lines come first because ids grow as lines are inserted; the id is selected along
    // with the shown columns.
    return {QStringLiteral("select id, 时间, 用户, 内容 from userlog order by id desc")};
}

}  // namespace users
