/*
 * Collects a delivery note's data, fills a loaded report template with it and records that the
 * note was printed. entryTabData and noteListData build a NoteData from the entry tab's request or
 * from the list's current note, using currentRowDataset and rowsDataset to turn rows into report
 * datasets. loadDeliveryNote must succeed before fillDeliveryNote, which writes company and note
 * texts into named template objects, adds the reprint field to the header and folds away the
 * discount column when no line has a discount. recordNotePrint then deducts stock, writes the
 * print record and marks the note printed inside one write transaction.
 */
#include "printing/NotePrinting.h"

#include "reportengine/QrCode.h"

#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/Sql.h"
#include "data/Transaction.h"
#include "notes/IssueController.h"
#include "notes/Issuing.h"
#include "notes/NoteStatus.h"
#include "notes/PrintLedger.h"

#include <QFileInfo>

namespace printing {

namespace {
const QString kStatus = QStringLiteral("状态");

// Reads every field of the current row by name; callers must first make sure a current row exists,
// as currentRowDataset does.
QVariantMap currentRowValues(const data::Dataset& ds) {
    QVariantMap row;
    for (const QString& f : ds.fieldNames()) row.insert(f, ds.value(ds.currentRow(), f));
    return row;
}
}  // namespace

// Both parts are required: with telephone "123" and an empty fax the result is empty, so the
// template prints no half line.
QString phoneFaxLine(const QVariant& telephone, const QVariant& fax) {
    const QString tel = data::textOf(telephone);
    const QString fx = data::textOf(fax);
    if (tel.isEmpty() || fx.isEmpty()) return {};
    return QStringLiteral("TEL: ") + tel + QStringLiteral(" FAX: ") + fx;
}

// Opens the dataset if needed; with no current row every text and the logo stay empty.
CompanyTexts companyTexts(data::Dataset& xhqry) {
    if (!xhqry.isOpen()) xhqry.open();
    CompanyTexts c;
    if (xhqry.currentRow() < 0) return c;
    c.name = xhqry.text(QStringLiteral("中文名称"));
    c.address = xhqry.text(QStringLiteral("公司地址"));
    c.phoneFax =
        phoneFaxLine(xhqry.field(QStringLiteral("公司电话")), xhqry.field(QStringLiteral("公司传真")));
    c.logo = xhqry.field(QStringLiteral("公司图标")).toByteArray();
    return c;
}

// The field list is kept even for a closed dataset or one with no current row; the dataset then
// has zero rows.
ReportDataset currentRowDataset(const QString& name, const data::Dataset& ds) {
    ReportDataset r;
    r.name = name;
    r.fields = ds.fieldNames();
    if (ds.isOpen() && ds.currentRow() >= 0) r.rows.append(currentRowValues(ds));
    return r;
}

// Field names come from the first row's keys only; an empty list gives no fields and no rows.
ReportDataset rowsDataset(const QString& name, const QList<QVariantMap>& rows) {
    ReportDataset r;
    r.name = name;
    if (!rows.isEmpty()) r.fields = rows.first().keys();
    for (const QVariantMap& row : rows) r.rows.append(row);
    return r;
}

// The header comes from sele_qry and the current record from shdTqry, while date, number and
// amount in words come from the request itself.
NoteData entryTabData(const notes::PrintRequest& request) {
    NoteData n;
    n.source = PrintSource::EntryTab;
    n.header = currentRowDataset(QStringLiteral("xhbdbst"), *request.hub->sele_qry);
    n.lines = rowsDataset(QStringLiteral("sdbst"), request.lines);
    n.current = currentRowDataset(QStringLiteral("dxjebDdst"), *request.hub->shdTqry);
    n.date = request.dateText;
    n.number = request.number;
    n.amountInWords = request.amountInWords;
    return n;
}

// Header and current record both come from the list's current note row.
NoteData noteListData(data::DataHub& hub) {
    NoteData n;
    n.source = PrintSource::NoteList;
    const data::Dataset& notesDs = *hub.shdTqry;
    n.header = currentRowDataset(QStringLiteral("xhbdbst"), notesDs);
    n.current = currentRowDataset(QStringLiteral("dxjebDdst"), notesDs);
    const bool onNote = notesDs.isOpen() && notesDs.currentRow() >= 0;
    if (onNote) {
        n.date = notesDs.text(QStringLiteral("日期"));
        n.number = notesDs.text(QStringLiteral("送货单号"));
        n.amountInWords = notesDs.text(QStringLiteral("大写金额"));
    }
    // The lines the list shows under the note; read directly when that dataset is not open.
    if (hub.shdDqry->isOpen()) {
        n.lines = ReportDataset::fromDataset(QStringLiteral("sdbst"), *hub.shdDqry);
    } else {
        // Without a current note the lines dataset is left with no fields and no rows.
        QList<QVariantMap> rows;
        if (onNote)
            rows = data::rows(hub.cnn,
                              data::Statement{QStringLiteral("select * from shdsp where 送货单号=:送货单号"),
                                              QStringLiteral("order by 商品编号")}
                                  .bind(QStringLiteral("送货单号"), n.number));
        n.lines = rowsDataset(QStringLiteral("sdbst"), rows);
    }
    return n;
}

// Only the missing file is reported here, with its absolute path; load errors come from
// Report::loadDeliveryNote.
bool loadDeliveryNote(Report& report, const QString& formatName, QString* error) {
    const QString path = templateFileForFormat(formatName);
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("报表格式文件“%1”不存在，无法打印送货单。")
                         .arg(QFileInfo(path).absoluteFilePath());
        return false;
    }
    return report.loadDeliveryNote(path, error);
}

// A failed setText or setPicture does not stop filling: all wrongly typed objects are gathered and
// named together, and the datasets are still set before false is returned.
bool fillDeliveryNote(Report& report, const CompanyTexts& company, const NoteData& note, QString* error) {
    QStringList wrongKind;
    auto text = [&](const char* object, const QString& value) {
        if (!report.setText(QString::fromLatin1(object), value))
            wrongKind.append(QString::fromLatin1(object));
    };
    text("gsmc", company.name);
    text("gsdz", company.address);
    text("dhcz", company.phoneFax);
    if (!report.setPicture(QStringLiteral("gsbz"), company.logo)) wrongKind.append(QStringLiteral("gsbz"));
    text("shrq", note.date);
    text("shdno", note.number);
    text("dxje", note.amountInWords);
    // The number again as a QR code, where the template places one.
    if (report.hasObject(kNumberQrObject)) report.setPicture(kNumberQrObject, qrCodeImage(note.number));
    // Folding changes the loaded template in place, before the datasets are attached.
    if (!anyLineHasDiscount(note.lines)) foldDiscountColumn(report.tpl());
    ReportDataset header = note.header;
    // The header is a copy, so the caller's NoteData keeps no reprint field; the field is appended
    // once, compared case-insensitively, and each row gets the text for printNumber.
    if (!header.fields.contains(kReprintField, Qt::CaseInsensitive)) header.fields.append(kReprintField);
    for (QVariantMap& row : header.rows) row.insert(kReprintField, notes::reprintText(note.printNumber));
    report.setDataset(header);
    report.setDataset(note.lines);
    report.setDataset(note.current);
    if (wrongKind.isEmpty()) return true;
    if (error) {
        const QString file = report.fileName().isEmpty() ? QStringLiteral("（未命名）")
                                                         : QFileInfo(report.fileName()).absoluteFilePath();
        *error = QStringLiteral(
                     "报表格式文件“%1”中的对象 %2 类型不对（gsbz 应为图片，其余应为文本），无法填写送货单。")
                     .arg(file, wrongKind.join(QStringLiteral("、")));
    }
    return false;
}

QStringList discountColumnObjects() {
    return {QStringLiteral("btzk"), QStringLiteral("dzk"), QStringLiteral("kzk")};
}

// Null or blank discounts are skipped; any non-numeric value, or a number other than 100, counts
// as a discount. "100" and "" give false, "95" or "abc" give true.
bool anyLineHasDiscount(const ReportDataset& lines) {
    for (int r = 0; r < lines.rows.size(); ++r) {
        const QVariant v = lines.value(r, QStringLiteral("折扣")).value_or(QVariant());
        if (v.isNull() || data::textOf(v).trimmed().isEmpty()) continue;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || qAbs(d - 100) > 1e-9) return true;
    }
    return false;
}

// Each visible discount object opens a gap in its row; the other visible objects of the same band
// whose vertical span overlaps it close that gap and are stretched to fill the row's former width.
void foldDiscountColumn(Template& tpl) {
    const QStringList names = discountColumnObjects();
    for (Page& page : tpl.pages) {
        for (Band& band : page.bands) {
            for (const ReportObject& column : std::as_const(band.objects)) {
                if (!column.visible || !names.contains(column.name, Qt::CaseInsensitive)) continue;
                const double gapLeft = column.left, gapWidth = column.width;
                // Rows meet edge to edge: the tolerance keeps the row above out.
                const double top = column.top + 0.01, bottom = column.top + column.height - 0.01;
                QList<ReportObject*> row;
                for (ReportObject& o : band.objects)
                    if (&o != &column && o.visible && o.top < bottom && o.top + o.height > top)
                        row.append(&o);
                if (row.isEmpty()) continue;
                // The row's extent includes the gap itself, so a gap at either end still counts in
                // the width to be refilled.
                double rowLeft = gapLeft, rowRight = gapLeft + gapWidth;
                for (const ReportObject* o : std::as_const(row)) {
                    rowLeft = qMin(rowLeft, o->left);
                    rowRight = qMax(rowRight, o->left + o->width);
                }
                const double rest = rowRight - rowLeft - gapWidth;
                // Nothing is left to stretch when the gap spans the whole row.
                if (rest <= 0) continue;
                // Row from 0 to 100 with the gap at 40, width 10: rest is 90 and factor about
                // 1.111; an object at 50 moves to 40, then to 44.4, and one at 0 with width 40
                // becomes 44.4 wide.
                const double factor = (rowRight - rowLeft) / rest;
                for (ReportObject* o : std::as_const(row)) {
                    // Objects whose left edge lies right of the gap's centre move left by the
                    // gap's width before scaling.
                    if (o->left >= gapLeft + gapWidth / 2) o->left -= gapWidth;
                    o->left = rowLeft + (o->left - rowLeft) * factor;
                    o->width *= factor;
                }
            }
            // Discount objects are hidden even when no neighbouring row object was found.
            for (ReportObject& o : band.objects)
                if (names.contains(o.name, Qt::CaseInsensitive)) o.visible = false;
        }
    }
}

// Returns 0 for a note that is not found, otherwise the print count from writePrintRecord;
// askDeduct is asked only for an unprinted note.
int recordNotePrint(data::DataHub& hub, const notes::PrintRecord& record,
                    const std::function<bool()>& askDeduct) {
    const std::optional<QString> status = notes::noteStatus(hub.cnn, record.number);
    if (!status) return 0;
    // Asked before the transaction: no write lock is held while the question is on the screen.
    const bool deduct = *status == notes::kUnprinted && askDeduct && askDeduct();
    data::Dataset& notesDs = *hub.shdTqry;
    // The list's row is written only when it shows this note, its number compared
    // case-insensitively.
    const bool listOnNote =
        notesDs.isOpen() && notesDs.currentRow() >= 0 &&
        notesDs.text(QStringLiteral("送货单号")).compare(record.number, Qt::CaseInsensitive) == 0;
    bool listEdited = false;  // the list's row is put back once the transaction has been rolled back
    try {
        return data::inWriteTransaction(hub.cnn, [&] {
            // Another workstation may have printed it meanwhile: its stock went then.
            if (deduct && notes::noteStatus(hub.cnn, record.number) == notes::kUnprinted) {
                const auto lines = data::rows(
                    hub.cnn,
                    data::Statement{QStringLiteral("select 商品编号, 数量 from shdsp where 送货单号=:sno"),
                                    QStringLiteral("order by 商品编号")}
                        .bind(QStringLiteral("sno"), record.number));
                notes::DeductStock(hub.cnn, lines);
            }
            const int count = notes::writePrintRecord(hub.cnn, record);
            if (listOnNote) {
                // Through the list's row, so that it shows the note as it is now.
                notesDs.edit();
                listEdited = true;
                notesDs.setField(kStatus, notes::kPrinted);
                notesDs.setField(QStringLiteral("打印次数"), count);
                notesDs.post();  // on the same connection, inside the transaction
                listEdited = false;
            } else {
                // Without the list's row only the status is written; the count still comes back as
                // the return value.
                data::exec(hub.cnn,
                           data::Statement{QStringLiteral("update shd set 状态=:zt where 送货单号=:sno")}
                               .bind(QStringLiteral("zt"), notes::kPrinted)
                               .bind(QStringLiteral("sno"), record.number));
            }
            return count;
        });
    } catch (...) {
        // Not inside the transaction: putting the row back lets the note's lines follow it, which a
        // server refuses to read in a transaction that has failed.
        if (listEdited) notesDs.cancel();
        // The exception is rethrown after the row is cancelled, so the caller sees the failure.
        throw;
    }
}

}  // namespace printing
