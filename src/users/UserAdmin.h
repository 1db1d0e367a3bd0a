#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace data {
class DataHub;
}

// Who may change which user, and the log of what was changed and refused (table userlog).
//
// With the right 管理 a user administers every user. Without it he sees and changes only his own row,
// and there only his password and job title: adding, deleting, renaming and rights need 管理. The last
// user holding 管理 keeps it and is never deleted (the file refuses it too). A file in which nobody
// holds 管理 (possible before these rules) is administered by whoever logs in, so that someone can be
// given the right again.
namespace users {

inline const QString kAddUserRefused = QStringLiteral("管理权限才能增加用户!");
inline const QString kDeleteUserRefused = QStringLiteral("管理权限才能删除用户!");
inline const QString kChangeUserRefused = QStringLiteral("管理权限才能修改用户名和权限!");
inline const QString kOtherUserRefused = QStringLiteral("管理权限才能修改其他用户的资料!");
// Also the words of the file's own refusal (the triggers of usertable).
inline const QString kLastManagementKept = QStringLiteral("至少要有一个用户保留管理权限!");

// Whether the current user may administer every user: he holds 管理, or nobody does. Asked at each use.
bool mayAdminister(const data::DataHub& hub);
// Whether the row with this key holds 管理 and no other row does.
bool isLastManagement(const QSqlDatabase& db, const QVariant& id);

// One user's values as the log speaks of them.
struct UserValues {
    QString name;   // 用户
    QString job;    // 职务
    QString right;  // 权限
};
// The log texts of a stored user changed from before to after (his password changed or not).
QStringList changesOf(const UserValues& before, const UserValues& after, bool passwordChanged);
QString addedText(const UserValues& user);
QString deletedText(const UserValues& user);
QString refusedText(const QString& refusal);

// Writes one line of the log: now, the acting user, what. Throws data::DbError.
void logUserEvent(const QSqlDatabase& db, const QString& actor, const QString& what);
// Logs a refusal told to the current user; a log the file refuses is told as an error (the refusal
// stands either way).
void logRefusal(const data::DataHub& hub, const QString& refusal);

// The log as 用户管理 shows it: newest first.
QStringList userLogStatement();

}  // namespace users
