/*
 * Reads an Excel 97-2003 workbook into Sheets by joining FreeXL's cell values with XlsRecords' own
 * pass over the file. The constructor first lets XlsRecords walk the compound file and its BIFF
 * records, which throws WorkbookError on damage before FreeXL opens the file. It then opens the
 * file with FreeXL, refuses an encrypted workbook and collects the sheet names. sheetAt copies
 * each non-null FreeXL cell into a SheetBuilder, then writes the stored formula results, error
 * constants and merged areas from XlsRecords after them.
 */
#include "workbook/XlsReader.h"

#include <freexl.h>
#include <QFile>
#include <QFileInfo>

namespace workbook {

namespace {
// Numbers are formatted from FreeXL's int or double. Texts, dates and times use the text FreeXL
// already made. Null and any other type give "".
QString cellText(const FreeXL_CellValue& v) {
    switch (v.type) {
        case FREEXL_CELL_INT:
            return QString::number(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:  // FreeXL already writes dates as YYYY-MM-DD
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
        default:
            return {};
    }
}

// code is FreeXL's return code, so the message tells one failure from another.
QString damaged(const QString& path, int code) {
    return QStringLiteral("无法读取工作簿“%1”（错误 %2）").arg(QFileInfo(path).fileName()).arg(code);
}
}  // namespace

XlsReader::XlsReader(const QString& path) : path_(path) {
    // Our own reading of the file's structure comes first: FreeXL trusts the offsets in a damaged
    // file, and a workbook that does not hold together is refused before FreeXL sees it.
    if (QFileInfo::exists(path)) records_ = std::make_unique<XlsRecords>(path);
    const QByteArray name = QFile::encodeName(path);
    if (int rc = freexl_open(name.constData(), &handle_); rc != FREEXL_OK) {
        if (handle_) freexl_close(handle_);  // FreeXL keeps what it read so far until closed
        handle_ = nullptr;
        // Checked only after the open fails, so a missing file and an unreadable one get different
        // messages.
        if (!QFileInfo::exists(path)) throw WorkbookError(QStringLiteral("找不到文件“%1”").arg(path));
        throw WorkbookError(QStringLiteral("“%1”不是可以读取的Excel 97-2003工作簿（错误 %2）")
                                .arg(QFileInfo(path).fileName())
                                .arg(rc));
    }
    unsigned int info = 0;
    // Only an encrypted workbook is refused here. If the password query itself fails, reading goes
    // on. The handle is closed by hand because a constructor that throws never runs the
    // destructor.
    if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(handle_);
        handle_ = nullptr;
        throw WorkbookError(QStringLiteral("工作簿“%1”有密码保护，无法读取").arg(QFileInfo(path).fileName()));
    }
    unsigned int count = 0;
    if (int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK) {
        freexl_close(handle_);
        handle_ = nullptr;
        throw WorkbookError(damaged(path, rc));
    }
    for (unsigned int i = 0; i < count; ++i) {
        const char* sheetName = nullptr;
        freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &sheetName);
        // A name FreeXL does not give becomes an empty string, so names_ keeps FreeXL's sheet
        // order and indexes.
        names_ << (sheetName ? QString::fromUtf8(sheetName) : QString());
    }
}

XlsReader::~XlsReader() {
    if (handle_) freexl_close(handle_);
}

Sheet XlsReader::sheet(const QString& name) const {
    // The index found ignoring case is FreeXL's own. names_[index] then gives the workbook's
    // spelling for the XlsRecords lookup.
    const int index = sheetIndex(names_, name);
    if (index < 0) throw WorkbookError(noSuchSheetText(path_, name));
    return sheetAt(index);
}

Sheet XlsReader::sheetAt(int index) const {
    if (index < 0 || index >= names_.size())
        throw WorkbookError(noSuchSheetText(path_, QString::number(index + 1)));
    if (int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)); rc != FREEXL_OK)
        throw WorkbookError(damaged(path_, rc));
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (int rc = freexl_worksheet_dimensions(handle_, &rowCount, &columnCount); rc != FREEXL_OK)
        throw WorkbookError(damaged(path_, rc));
    SheetBuilder cells(names_[index]);
    const XlsRecords::SheetRecords* more = records_ ? records_->sheet(names_[index]) : nullptr;
    for (unsigned int r = 0; r < rowCount; ++r) {
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue v;
            // Unreadable and empty cells are skipped and read as "" in the Sheet.
            if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL) continue;
            const bool number = v.type == FREEXL_CELL_INT || v.type == FREEXL_CELL_DOUBLE;
            // The key comes from XlsRecords' scan of NUMBER, RK and MULRK cells whose XF has a
            // percent format. For example, 0.95 becomes "95%" rather than numberText's "0.95".
            if (number && more && more->percentCells.contains(XlsRecords::SheetRecords::key(int(r), c))) {
                const double d = v.type == FREEXL_CELL_INT ? v.value.int_value : v.value.double_value;
                cells.set(r + 1, c + 1, formattedNumber(d, 'p', false));
            } else {
                cells.set(r + 1, c + 1, cellText(v));
            }
        }
    }
    // more is null when XlsRecords read nothing (not BIFF8, or not mapped) or lacks this sheet's
    // name. Only FreeXL's values remain then.
    if (more) {
        for (const XlsRecords::Formula& f : more->formulas) {
            switch (f.kind) {
                case XlsRecords::Formula::Number:
                    // The kind comes from the formula's XF record, and an unknown XF gives 'n'.
                    // date1904 picks the origin of serial day numbers.
                    cells.set(f.row + 1, f.col + 1,
                              formattedNumber(f.number, records_->xfKind(f.xf), records_->date1904()));
                    break;
                case XlsRecords::Formula::Text:
                    cells.set(f.row + 1, f.col + 1, f.text);
                    break;
                case XlsRecords::Formula::Boolean:
                    // XlsRecords stores a boolean result as 1 or 0 in number.
                    cells.set(f.row + 1, f.col + 1,
                              f.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                    break;
                case XlsRecords::Formula::Error:
                    cells.addIssue(f.row + 1, f.col + 1, CellIssue::ErrorValue, f.text);
                    break;
                case XlsRecords::Formula::NoResult:
                    cells.addIssue(f.row + 1, f.col + 1, CellIssue::FormulaWithoutResult);
                    break;
            }
        }
        // errorTexts is appended in step with errorCells, so index i pairs the two.
        for (int i = 0; i < more->errorCells.size(); ++i)
            cells.addIssue(more->errorCells[i].first + 1, more->errorCells[i].second + 1,
                           CellIssue::ErrorValue, more->errorTexts.value(i));
        for (const CellRange& m : more->merged) cells.addMerged(m);
    }
    return cells.finish();
}

}  // namespace workbook
