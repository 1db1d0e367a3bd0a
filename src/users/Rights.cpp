/*
 * Reads the logged-in user's name and right from the row hub.userqry stands on, fresh at every
 * call. hasRight compares the right exactly and case-sensitively; checkRight adds a warning box
 * and a log entry when it refuses.
 */
#include "users/Rights.h"

#include "data/DataHub.h"
#include "ui/Dialogs.h"
#include "users/UserAdmin.h"

namespace users {

namespace {
QString currentField(const data::DataHub& hub, const QString& field) {
    const data::Dataset* users = hub.userqry;
    // No dataset, a closed one or no current row gives an empty text, which hasRight treats as
    // holding no right.
    if (!users || !users->isOpen() || users->currentRow() < 0) return {};
    return users->text(field);
}
}  // namespace

QString currentUserName(const data::DataHub& hub) {
    return currentField(hub, QStringLiteral("用户"));
}

QString currentRight(const data::DataHub& hub) {
    return currentField(hub, QStringLiteral("权限"));
}

bool hasRight(const data::DataHub& hub, const QStringList& rights) {
    const QString right = currentRight(hub);
    if (right.isEmpty()) return false;  // an empty right holds none, even if "" were listed
    for (const QString& r : rights)
        if (right.compare(r, Qt::CaseSensitive) == 0) return true;
    return false;
}

bool checkRight(const data::DataHub& hub, const QStringList& rights, const QString& refusal,
                const QString& operation) {
    if (hasRight(hub, rights)) return true;
    ui::dialogs().warn(refusal);
    // With an operation the log reads operation, a full-width colon, then the refusal, e.g.
    // "报表：您没有权限使用此功能！".
    logRefusal(hub, operation.isEmpty() ? refusal : operation + QStringLiteral("：") + refusal);
    return false;
}

}  // namespace users
