#pragma once
// Printing a delivery note: what the print-format window hands the chosen template (the seven named
// objects and the report datasets xhbdbst, sdbst and dxjebDdst) for each of the two places a note is
// printed from, and what a print actually made writes (the ledger, the status, the stock).
//
//   printing::NoteData note = printing::noteListData(hub);
//   printing::Report report;
//   QString error;
//   if (!printing::loadDeliveryNote(report, formatName, &error)) { ui::dialogs().warn(error); return; }
//   printing::fillDeliveryNote(report, printing::companyTexts(*hub.xhqry), note);
//   PreparedReport pages = report.prepare();

#include "reportengine/Report.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace data {
class DataHub;
class Dataset;
}  // namespace data
namespace notes {
struct PrintRequest;
struct PrintRecord;
}  // namespace notes

namespace printing {

// Where the note being printed comes from.
enum class PrintSource {
    EntryTab,  // being issued on the entry tab, not stored yet
    NoteList,  // the current note of the note list
};

// The company values that head every note (the current row of the company profile).
struct CompanyTexts {
    QString name;      // gsmc: 中文名称
    QString address;   // gsdz: 公司地址
    QString phoneFax;  // dhcz
    QByteArray logo;   // gsbz: 公司图标, an image file's bytes
};

// "TEL: <telephone> FAX: <fax>"; empty when either of the two is empty.
QString phoneFaxLine(const QVariant& telephone, const QVariant& fax);
// From the current row of the company profile dataset (opened first when it is closed); empty values
// when it has no row.
CompanyTexts companyTexts(data::Dataset& xhqry);

// Everything that depends on the print source.
struct NoteData {
    PrintSource source = PrintSource::NoteList;
    ReportDataset header;   // xhbdbst
    ReportDataset lines;    // sdbst
    ReportDataset current;  // dxjebDdst: the current note of the note list
    QString date;           // shrq
    QString number;         // shdno
    QString amountInWords;  // dxje
    int printNumber = 1;    // which print of the note this is: from the second on the page says so
};

// The field of xhbdbst that says "第N次打印" on a reprint (empty on the first print): templates place
// it as [xhbdbst."重印标记"].
inline const QString kReprintField = QStringLiteral("重印标记");

// A one-row report dataset from a dataset's current row (no row when it stands on none or is closed).
ReportDataset currentRowDataset(const QString& name, const data::Dataset& ds);
// A report dataset from rows given as maps; the fields are those of the first row.
ReportDataset rowsDataset(const QString& name, const QList<QVariantMap>& rows);

// The note being issued on the entry tab: the current customer, the list rows with a quantity, and the
// texts of the entry tab (shdno, kpdate, jedx).
NoteData entryTabData(const notes::PrintRequest& request);
// The current note of the note list with its lines and the texts as stored with it (日期, 送货单号,
// 大写金额).
NoteData noteListData(data::DataHub& hub);

// Loads the template of a print format (the name trimmed, plus ".fr3", in the program's folder) and
// checks it holds the seven objects. False with *error naming the file (missing, unreadable) and the
// objects it lacks.
bool loadDeliveryNote(Report& report, const QString& formatName, QString* error);
// Fills the seven objects and sets the three datasets (and, where the template places it, the QR code
// of the number in kNumberQrObject); when no line has a discount, folds the
// discount column away (foldDiscountColumn). False with *error when an object is of the wrong kind (a
// text object that is a picture and so on).
bool fillDeliveryNote(Report& report, const CompanyTexts& company, const NoteData& note, QString* error);

// The objects of a template's discount column: its title, its cell on the line band and on the band of
// empty lines.
QStringList discountColumnObjects();
// True when a line charges less or more than the full price: a 折扣 that is neither empty nor 100.
bool anyLineHasDiscount(const ReportDataset& lines);
// Hides the discount column objects, and the other objects of their rows (objects of the same band
// overlapping them vertically) close the gap: those right of the column move left by its width, then
// the row is widened evenly back to its full width. Nothing happens to a template without them.
void foldDiscountColumn(Template& tpl);

// A print or a PDF of a stored note has actually been made (the preview says so): the print goes on the
// ledger and is counted in shd.打印次数, and the note becomes 已打印, whatever its status was. While it is
// 未打印, askDeduct is asked first and on true the stock of its goods is lowered by its lines. All of it
// is written in one transaction; the note list's row shows it at once when the list stands on the note.
// Returns the note's print count afterwards, or 0 when no note has that number (nothing is written).
// Throws data::DbError (nothing written).
int recordNotePrint(data::DataHub& hub, const notes::PrintRecord& record,
                    const std::function<bool()>& askDeduct);

}  // namespace printing
