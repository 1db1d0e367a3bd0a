#include "stock/WorkbookImport.h"

#include "data/BusyWait.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Sql.h"
#include "data/Transaction.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

namespace stock {

const QString kImportFailedText =
    QStringLiteral("无效的数据文件,\n请检查EXCEL数据格式是否正确\n是否跟要求一致");
const QString kImportDoneText = QStringLiteral("导入操作成功！");

const ImportSpec& buyerUnitsImport() {
    static const ImportSpec spec{QStringLiteral("购货单位"),
                                 QStringLiteral("单位名称"),
                                 {{QStringLiteral("单位名称")},
                                  {QStringLiteral("纳税人识别号")},
                                  {QStringLiteral("地址电话")},
                                  {QStringLiteral("开户行及帐号")}},
                                 {}};
    return spec;
}

const ImportSpec& goodsImport() {
    const auto text = [](const char* name, bool required = false) {
        return ImportColumn{QString::fromUtf8(name), required, false};
    };
    const auto number = [](const char* name, bool percent = false) {
        return ImportColumn{QString::fromUtf8(name), false, true, percent};
    };
    static const ImportSpec spec{
        QStringLiteral("sp"),
        QStringLiteral("商品编号"),
        {text("商品编号", true), text("名称", true), text("类别"), text("规格型号"), text("单位"),
         number("售价"), number("进价"), number("折扣", true), number("含税单价"), number("库存"),
         number("库存下限"), number("库存上限"), text("产地")},
        QStringLiteral("编号")};
    return spec;
}

QString importSheetName(const QString& path) {
    return QFileInfo(path).completeBaseName();
}

namespace {

QString errorText(const QSqlQuery& q) {
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

QSqlQuery prepared(const QSqlDatabase& db, const QString& text) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(text)) throw data::DbError(errorText(q));
    return q;
}

void run(QSqlQuery& q) {
    if (!q.exec()) throw data::DbError(errorText(q));
}

struct Copied {
    ImportColumn column;
    int sheetColumn;  // 0-based column of the sheet
};

// A write transaction of an import holds the file for about this long; the other copies wait meanwhile.
constexpr qint64 kTransactionMs = 250;

// One row of the sheet as it would be written.
struct Row {
    QString key;             // trimmed; empty: the row is skipped
    QList<QVariant> values;  // in the order of the copied columns; Null for an empty cell
    QString error;           // why a value cannot be written, when one cannot
};

// Where a cell is, as the messages name it: 工作表“…”第n行“heading”.
QString cellPlace(const workbook::Sheet& sheet, int row, const QString& heading) {
    return QStringLiteral("工作表“%1”第%2行“%3”").arg(sheet.name, QString::number(row), heading);
}

Row readRow(const workbook::Sheet& sheet, int r, const QList<Copied>& copied, int keyColumn) {
    const workbook::SheetRow& cells = sheet.rows[r];
    Row row;
    row.key = cells.value(copied[keyColumn].sheetColumn).trimmed();
    if (row.key.isEmpty()) return row;
    for (int i = 0; i < copied.size(); ++i) {
        const Copied& c = copied[i];
        const QString cell = i == keyColumn ? row.key : cells.value(c.sheetColumn);
        QVariant value;
        if (c.column.numeric) {
            // A cell formatted as a percentage reads as the figure it shows with "%" ("95%").
            QString t = cell.trimmed();
            const bool percentSign = t.endsWith(QLatin1Char('%')) || t.endsWith(QChar(0xFF05));
            if (percentSign) t = t.chopped(1).trimmed();
            bool ok = !(percentSign && t.isEmpty());
            double d = t.isEmpty() ? 0 : t.toDouble(&ok);
            if (percentSign && !c.column.percent) d /= 100;
            if ((!ok || !std::isfinite(d)) && row.error.isEmpty())
                row.error = cellPlace(sheet, r + 2, c.column.name) + QStringLiteral("不是数字：") + cell;
            if (!t.isEmpty() && ok) value = d;
        } else if (!cell.isEmpty()) {
            value = cell;
        }
        row.values << (value.isValid() ? value : QVariant(QMetaType::fromType<QString>()));
    }
    return row;
}

// The key as the key columns compare it (COLLATE NOCASE: the letters A to Z without case).
QString foldedKey(const QString& key) {
    QString out = key;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

bool keyExists(const QSqlDatabase& db, const ImportSpec& spec, const QString& key) {
    QSqlQuery q = prepared(db, QStringLiteral("select 1 from %1 where %2=? limit 1")
                                   .arg(data::quotedName(spec.table), data::quotedName(spec.key)));
    q.bindValue(0, key);
    run(q);
    return q.next();
}

QString issueText(const workbook::Sheet& sheet, const workbook::CellIssue& issue) {
    const QString where = cellPlace(sheet, issue.row, sheet.headings.value(issue.col - 1).trimmed());
    switch (issue.kind) {
        case workbook::CellIssue::FormulaWithoutResult:
            return where + QStringLiteral(
                               "是公式，工作簿里没有保存它的计算结果：请用Excel打开工作簿并保存后再导入，"
                               "或把公式换成数值");
        case workbook::CellIssue::ErrorValue:
            return where + QStringLiteral("是错误值%1，请改正后再导入").arg(issue.detail);
        case workbook::CellIssue::Merged:
            break;
    }
    return where +
           QStringLiteral("在合并单元格%1中，内容只属于它的第一格：请取消合并，在每一行填上内容后再导入")
               .arg(issue.detail);
}

}  // namespace

ImportResult importSheet(const QSqlDatabase& db, const workbook::Sheet& sheet, const ImportSpec& spec,
                         const ImportProgress& progress, const std::function<bool()>& stopRequested) {
    // Which sheet column fills which table column; a required heading that is missing fails the
    // import before anything is written.
    QList<Copied> copied;
    int keyColumn = -1;
    for (const ImportColumn& c : spec.columns) {
        const int at = sheet.column(c.name);
        if (at < 0) {
            if (c.required || c.name == spec.key)
                throw ImportError(QStringLiteral("工作表“%1”没有“%2”列").arg(sheet.name, c.name));
            continue;
        }
        if (c.name == spec.key) keyColumn = int(copied.size());
        copied << Copied{c, at};
    }

    // A cell that shows what the workbook does not hold as a value would be read as empty: refused,
    // rather than a row skipped as blank or a column written empty.
    QList<int> sheetColumns;
    for (const Copied& c : copied) sheetColumns << c.sheetColumn + 1;
    if (const auto issue = sheet.firstIssue(sheetColumns)) throw ImportError(issueText(sheet, *issue));

    const int total = int(sheet.rows.size());
    ImportResult result;
    try {
        // A value that cannot be written fails the import before anything is written, unless its row
        // is skipped anyway: its key is in the table already or stands on an earlier row.
        QSet<QString> earlier;  // keys of the rows before `seen`, gathered only when a bad value needs them
        int seen = 0;
        for (int r = 0; r < total; ++r) {
            const Row row = readRow(sheet, r, copied, keyColumn);
            if (row.key.isEmpty() || row.error.isEmpty() || keyExists(db, spec, row.key)) continue;
            for (; seen < r; ++seen)
                earlier.insert(foldedKey(sheet.rows[seen].value(copied[keyColumn].sheetColumn).trimmed()));
            if (!earlier.contains(foldedKey(row.key))) throw ImportError(row.error);
        }

        if (progress) progress(0, total);
        // Written in short transactions, so that the other copies sharing the file are held up for
        // moments only, however long the sheet; a database failure leaves the earlier ones written.
        double order = 0;
        int r = 0;
        while (r < total) {
            data::inWriteTransaction(db, [&] {
                QElapsedTimer held;
                held.start();
                // Prepared once a transaction: the key is looked up in the table as the database compares
                // it (the key columns ignore case), which also finds a key added from an earlier row.
                QSqlQuery lookup =
                    prepared(db, QStringLiteral("select 1 from %1 where %2=? limit 1")
                                     .arg(data::quotedName(spec.table), data::quotedName(spec.key)));
                QStringList names;
                QStringList marks;
                for (const Copied& c : copied)
                    names << data::quotedName(c.column.name), marks << QStringLiteral("?");
                if (!spec.orderColumn.isEmpty())
                    names << data::quotedName(spec.orderColumn), marks << QStringLiteral("?");
                QSqlQuery insert =
                    prepared(db, QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(data::quotedName(spec.table), names.join(QLatin1Char(',')),
                                          marks.join(QLatin1Char(','))));
                if (!spec.orderColumn.isEmpty()) {
                    // Again each time: another copy may have added records since the last transaction.
                    QSqlQuery q = prepared(
                        db, QStringLiteral("select coalesce(max(%1), 0) from %2")
                                .arg(data::quotedName(spec.orderColumn), data::quotedName(spec.table)));
                    run(q);
                    if (q.next()) order = std::max(order, q.value(0).toDouble());
                }
                do {
                    const Row row = readRow(sheet, r, copied, keyColumn);
                    if (row.key.isEmpty()) {
                        ++result.blank;
                    } else {
                        lookup.bindValue(0, row.key);
                        run(lookup);
                        const bool exists = lookup.next();
                        lookup.finish();
                        if (exists) {
                            ++result.existing;
                        } else {
                            if (!row.error.isEmpty()) throw ImportError(row.error);
                            for (int i = 0; i < row.values.size(); ++i) insert.bindValue(i, row.values[i]);
                            if (!spec.orderColumn.isEmpty())
                                insert.bindValue(int(row.values.size()), ++order);
                            run(insert);
                            ++result.added;
                        }
                    }
                    ++r;
                    if (progress) progress(r, total);
                } while (r < total && held.elapsed() < kTransactionMs);
            });
            if (r < total && stopRequested && stopRequested()) {
                result.cancelled = true;
                break;
            }
            if (r < total) {
                // The other copies' turn. The event loop turns meanwhile (input waits), so that a window
                // running the import keeps painting instead of sleeping.
                QEventLoop pause;
                QTimer::singleShot(data::kTurnPauseMs, &pause, &QEventLoop::quit);
                pause.exec(QEventLoop::ExcludeUserInputEvents);
            }
        }
    } catch (const data::DbError& e) {
        throw ImportError(e.text());
    }
    return result;
}

workbook::Sheet readImportSheet(const QString& path) {
    try {
        return workbook::readWorkbookSheet(path, importSheetName(path));
    } catch (const workbook::WorkbookError& e) {
        throw ImportError(e.text());
    } catch (const std::bad_alloc&) {
        // The reader keeps to its limits; this is a machine short of memory, not a lost program.
        throw ImportError(QStringLiteral("内存不足，无法读取工作簿“%1”").arg(QFileInfo(path).fileName()));
    }
}

ImportResult importWorkbook(const QSqlDatabase& db, const QString& path, const ImportSpec& spec,
                            const ImportProgress& progress) {
    return importSheet(db, readImportSheet(path), spec, progress);
}

namespace {

// The sheet read on a worker thread while the event loop turns. Empty when the user cancelled first: the
// worker then ends on its own and its sheet is dropped. Throws ImportError as readImportSheet does.
std::optional<workbook::Sheet> readOffThread(const QString& path, QProgressDialog& dialog) {
    struct Outcome {
        workbook::Sheet sheet;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread* reader = QThread::create([outcome, path] {
        try {
            outcome->sheet = readImportSheet(path);
        } catch (const ImportError& e) {
            outcome->error = e.text();
        } catch (const std::exception& e) {
            outcome->error = QString::fromLocal8Bit(e.what());
        }
    });
    QEventLoop loop;
    bool finished = false;
    QObject::connect(reader, &QThread::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    reader->start();
    loop.exec();
    if (!finished) return std::nullopt;  // cancelled: the reader deletes itself when it is done
    if (!outcome->error.isEmpty()) throw ImportError(outcome->error);
    return std::move(outcome->sheet);
}

}  // namespace

bool importWithUi(const QSqlDatabase& db, const ImportSpec& spec, data::Dataset* list, QProgressBar* pgb) {
    const QString path = ui::dialogs().openFile(QStringLiteral("打开"), QString(),
                                                QStringLiteral("Excel 工作簿 (*.xls *.xlsx);;所有文件 (*)"));
    bool done = false;
    if (!path.isEmpty()) {
        // Application-modal: while the import runs, no window edits what it writes.
        QProgressDialog dialog(QStringLiteral("正在读取工作簿……"), QStringLiteral("取消"), 0, 0,
                               pgb ? pgb->window() : nullptr);
        dialog.setWindowTitle(QStringLiteral("导入"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        dialog.setMinimumDuration(300);
        dialog.setValue(0);
        const auto moved = [pgb, &dialog](int rows, int total) {
            if (rows == 0) {
                dialog.setLabelText(QStringLiteral("正在导入……"));
                dialog.setRange(0, std::max(total, 1));
                if (pgb) {
                    pgb->setRange(0, std::max(total, 1));
                    pgb->setValue(0);
                    pgb->show();
                }
            }
            // Repainting is enough to keep the window alive; 取消 is looked at between the write
            // transactions, since one is open meanwhile.
            if (rows == 0 || rows % 200 == 0 || rows == total) {
                if (pgb) pgb->setValue(rows);
                dialog.setValue(rows);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        };
        const auto stop = [&dialog] {
            QCoreApplication::processEvents();  // a click on 取消 arrives here
            return dialog.wasCanceled();
        };
        QString reason;
        bool cancelled = false;
        int written = 0;
        try {
            if (const std::optional<workbook::Sheet> sheet = readOffThread(path, dialog)) {
                const ImportResult r = importSheet(db, *sheet, spec, moved, stop);
                cancelled = r.cancelled;
                written = r.added;
                done = !cancelled;
            } else {
                cancelled = true;
            }
        } catch (const ImportError& e) {
            reason = e.text();
        } catch (const std::bad_alloc&) {
            // Whatever else is open in the program stays: the import alone is given up.
            reason = QStringLiteral("内存不足，导入没有完成");
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
        dialog.hide();
        if (pgb) {
            pgb->hide();
            pgb->setValue(0);
        }
        if (done)
            ui::dialogs().inform(kImportDoneText, QStringLiteral("操作提示"));
        else if (cancelled && written > 0)
            ui::dialogs().inform(QStringLiteral("导入已取消：已导入%1条记录，其余的没有导入。").arg(written),
                                 QStringLiteral("操作提示"));
        else if (!cancelled)
            ui::dialogs().error(kImportFailedText + QStringLiteral("\n\n") + reason,
                                QStringLiteral("错误提示"));
    }
    if (list) {
        try {
            list->refresh();
        } catch (const data::DbError& e) {
            ui::dialogs().error(e.text());
        }
    }
    return done;
}

bool importGoodsWithUi(data::DataHub& hub, QProgressBar* pgb) {
    return importWithUi(hub.cnn, goodsImport(), hub.spqry, pgb);
}

bool importBuyerUnitsWithUi(data::DataHub& hub, QProgressBar* pgb) {
    return importWithUi(hub.cnn, buyerUnitsImport(), hub.ghqry, pgb);
}

}  // namespace stock
