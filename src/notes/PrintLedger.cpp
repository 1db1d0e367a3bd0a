#include "notes/PrintLedger.h"

#include "data/DateText.h"
#include "notes/Issuing.h"

namespace notes {

namespace {
// When a note was first handed over on paper: its first print on record, or the day it was stored.
const QString kFirstPrinted = QStringLiteral(
    "coalesce((select min(dyjl.打印时间) from dyjl where dyjl.送货单号 = shd.送货单号), 日期2)");
}  // namespace

QString pdfTarget(const QString& path) {
    return QStringLiteral("PDF：") + path;
}

int printCount(const QSqlDatabase& db, const QString& number) {
    return data::scalar(db,
                        data::Statement{QStringLiteral("select count(*) from dyjl where 送货单号=:sno")}.bind(
                            QStringLiteral("sno"), number))
        .toInt();
}

QString reprintText(int n) {
    return n > 1 ? QStringLiteral("第%1次打印").arg(n) : QString();
}

int writePrintRecord(const QSqlDatabase& db, const PrintRecord& r) {
    data::exec(db,
               data::Statement{
                   QStringLiteral("insert into dyjl (送货单号, 打印时间, 打印人员, 打印机, 报表名称, 份数)"),
                   QStringLiteral("values (:sno, :sj, :ry, :dyj, :bb, :fs)")}
                   .bind(QStringLiteral("sno"), r.number)
                   .bind(QStringLiteral("sj"), data::isoDateTime(r.when))
                   .bind(QStringLiteral("ry"), r.user)
                   .bind(QStringLiteral("dyj"), r.printer)
                   .bind(QStringLiteral("bb"), r.format)
                   .bind(QStringLiteral("fs"), qMax(1, r.copies)));
    // Counted from the ledger, so that two copies of the program printing the same note agree.
    const int n = printCount(db, r.number);
    data::exec(db, data::Statement{QStringLiteral("update shd set 打印次数=:n where 送货单号=:sno")}
                       .bind(QStringLiteral("n"), n)
                       .bind(QStringLiteral("sno"), r.number));
    return n;
}

QStringList ledgerStatementLines() {
    return {QStringLiteral("select * from dyjl where 送货单号=:sno"),
            QStringLiteral("order by 打印时间, id")};
}

int signBackDays(const QSqlDatabase& db) {
    const QVariant v = data::scalar(
        db, data::Statement{QStringLiteral("select 签回天数 from 销货单位 order by 中文简称 limit 1")});
    bool ok = false;
    const int days = v.toInt(&ok);
    return ok && days >= 0 ? days : kDefaultSignBackDays;
}

data::Statement overdueStatement(const QDate& today, int days) {
    // Printed on a day up to `days` before today: before the start of the day after that.
    return data::Statement{
        QStringLiteral("select * from shd"),
        QStringLiteral("where 状态=:zt and ") + kFirstPrinted + QStringLiteral(" < :before"),
        QStringLiteral("order by ") + kFirstPrinted + QStringLiteral(", 送货单号")}
        .bind(QStringLiteral("zt"), kPrinted)
        .bind(QStringLiteral("before"), data::isoDate(today.addDays(1 - qMax(0, days))));
}

}  // namespace notes
