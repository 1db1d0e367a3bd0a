#pragma once
#include "data/Sql.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The print ledger (table dyjl): every print of a note that was actually made, on paper or into a PDF
// file, with who, when, where, in which format and how many copies. shd.打印次数 counts the rows of a
// note; a reprint carries "第N次打印". The printed notes that have not come back signed after the days
// of the company profile (销货单位.签回天数) are the overdue list.
namespace notes {

// The status menu's item that opens the ledger of the current note.
inline const QString kPrintLedgerItem = QStringLiteral("打印记录 &J");
// The note list's check that shows the overdue notes.
inline const QString kOverdueCaption = QStringLiteral("未签回超期");

// One print as the preview made it.
struct PrintRecord {
    QString number;   // 送货单号
    QString user;     // 打印人员: the logged-in user
    QDateTime when;   // 打印时间
    QString printer;  // 打印机: the printer's name, or "PDF：" and the file
    QString format;   // 报表名称: the print format
    int copies = 1;   // 份数
};

// What 打印机 says for a PDF file.
QString pdfTarget(const QString& path);

// How many prints of the note are on record. Throws data::DbError.
int printCount(const QSqlDatabase& db, const QString& number);

// "第N次打印" for the N-th print of a note from the second on; empty for the first.
QString reprintText(int n);

// Writes the ledger row and counts it in shd.打印次数; returns the note's count afterwards. Must run
// inside the caller's write transaction (the status and stock of the note go with it). Throws
// data::DbError.
int writePrintRecord(const QSqlDatabase& db, const PrintRecord& record);

// The ledger of one note, oldest print first (the ledger window's dataset; parameter :sno).
QStringList ledgerStatementLines();

// Days after which a printed note not signed back is overdue: 签回天数 of the company profile row the
// program uses (the first by 中文简称); kDefaultSignBackDays when it has none. Throws data::DbError.
inline constexpr int kDefaultSignBackDays = 7;
int signBackDays(const QSqlDatabase& db);

// The printed notes (状态 已打印) first printed `days` or more days before `today` (notes printed
// before the ledger count from 日期2), oldest print first: a statement of the note list.
data::Statement overdueStatement(const QDate& today, int days);

}  // namespace notes
