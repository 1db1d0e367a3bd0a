#include "workbook/XlsxReader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <climits>
#include <cmath>

namespace workbook {

namespace {

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// A relation's target is relative to the folder of the part that names it, or absolute from the
// package root when it starts with "/".
QString resolve(const QString& fromPart, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    const int slash = int(fromPart.lastIndexOf(QLatin1Char('/')));
    QStringList parts =
        (slash < 0 ? QString() : fromPart.left(slash)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

QString relsOf(const QString& part) {
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// "_x000D_" and the like stand for characters XML cannot carry as they are.
QString unescapeOoxml(QString s) {
    if (!s.contains(QLatin1String("_x"))) return s;
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(s).mid(last);
    return out;
}

// The text of an <si> or <is> element: its <t>, or the <t> of each rich-text run; phonetic
// guides (<rPh>) are not part of the value. The reader stands on the element's start.
QString stringItem(QXmlStreamReader& x) {
    QString text;
    const QString end = x.name().toString();
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement() && x.name() == end) break;
        if (!x.isStartElement()) continue;
        if (x.name() == QLatin1String("t"))
            text += x.readElementText();
        else if (x.name() == QLatin1String("rPh") || x.name() == QLatin1String("phoneticPr"))
            x.skipCurrentElement();
    }
    return unescapeOoxml(text);
}

// Column number (1-based) and row number of a reference such as "AB12"; 0 for a part that is absent.
// Numbers too large for any sheet stay too large (they stop growing at kFar rather than wrap round).
constexpr qint64 kFar = qint64(1) << 40;
void parseReference(QStringView ref, qint64& col, qint64& row) {
    col = 0;
    row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128; ++i)
        col = std::min(kFar, col * 26 + (ref[i].toUpper().unicode() - 'A' + 1));
    for (; i < ref.size() && ref[i].isDigit() && ref[i].unicode() < 128; ++i)
        row = std::min(kFar, row * 10 + (ref[i].unicode() - '0'));
}

// A merged area's reference "A2:B5" (a single cell "A2" stands for itself).
bool parseRange(QStringView ref, CellRange& range) {
    const qsizetype colon = ref.indexOf(QLatin1Char(':'));
    qint64 c1, r1, c2, r2;
    parseReference(colon < 0 ? ref : ref.left(colon), c1, r1);
    if (colon < 0)
        c2 = c1, r2 = r1;
    else
        parseReference(ref.mid(colon + 1), c2, r2);
    if (c1 <= 0 || r1 <= 0 || c2 <= 0 || r2 <= 0) return false;
    // Out of reach values stay out of reach: SheetBuilder::addMerged refuses them.
    const auto clip = [](qint64 v) { return int(std::min<qint64>(v, INT_MAX)); };
    range = CellRange{clip(std::min(r1, r2)), clip(std::min(c1, c2)), clip(std::max(r1, r2)),
                      clip(std::max(c1, c2))};
    return true;
}

constexpr qint64 kMaxSharedText = qint64(kMaxCells) * 32;  // characters of all shared strings together
// Bytes between two '<' of a part: a cell's text at its longest, every character written as an entity,
// is a third of this. A longer run would be held whole by the XML reader before anyone could refuse it.
constexpr qint64 kMaxRun = 1024 * 1024;

[[noreturn]] void damaged(const QString& path, const QString& part, const QString& why = {}) {
    throw WorkbookError(QStringLiteral("工作簿“%1”已损坏：%2")
                            .arg(fileName(path), why.isEmpty() ? QStringLiteral("无法读取%1").arg(part)
                                                               : QStringLiteral("%1（%2）").arg(why, part)));
}

// One XML part of the package, inflated while it is parsed and refused as soon as it passes a limit.
class XmlPart : public QIODevice {
  public:
    // An absent part reads as empty, unless it is required.
    XmlPart(ZipArchive& zip, const QString& path, const QString& name, bool required = false)
        : path_(path), name_(name) {
        if (name.isEmpty() || !zip.contains(name)) {
            if (required) damaged(path, name);
            return;
        }
        ZipArchive::Status status;
        member_ = zip.member(name, kMaxPartBytes, &status);
        if (status == ZipArchive::Status::TooLarge) tooLarge();
        if (!member_) damaged(path, name);
        QIODevice::open(QIODevice::ReadOnly);
        x.setDevice(this);
    }
    bool exists() const { return member_ != nullptr; }

    // The next token; false at the end. A document type declaration is refused: no part of a
    // workbook has one, and its entities would let a few bytes stand for gigabytes of text.
    bool next() {
        if (!member_ || x.atEnd()) return false;
        if (x.readNext() == QXmlStreamReader::DTD) damaged(path_, name_, QStringLiteral("含有DTD"));
        return x.tokenType() != QXmlStreamReader::Invalid;
    }
    // After parsing: the whole part was read, its checksum holds, and the XML was well formed.
    void finish() {
        if (!member_) return;
        if (runTooLong_) damaged(path_, name_, QStringLiteral("有过长的文字"));
        const ZipArchive::Status status = member_->status();
        if (status == ZipArchive::Status::TooLarge) tooLarge();
        if (status != ZipArchive::Status::Ok) damaged(path_, name_);
        if (x.hasError()) damaged(path_, name_, x.errorString());
    }
    bool isSequential() const override { return true; }

    QXmlStreamReader x;

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (runTooLong_) return -1;
        const qint64 n = member_->read(data, maxSize);
        for (qint64 i = 0; i < n; ++i) {
            run_ = data[i] == '<' ? 0 : run_ + 1;
            if (run_ > kMaxRun) {
                runTooLong_ = true;
                return -1;
            }
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    [[noreturn]] void tooLarge() const {
        throw WorkbookError(QStringLiteral("工作簿“%1”中的%2解压后超过%3 MB，超出了导入能读取的范围")
                                .arg(fileName(path_), name_)
                                .arg(kMaxPartBytes / (1024 * 1024)));
    }

    QString path_;
    QString name_;
    std::unique_ptr<ZipArchive::Member> member_;
    qint64 run_ = 0;
    bool runTooLong_ = false;
};

}  // namespace

XlsxReader::XlsxReader(const QString& path) : path_(path) {
    if (!QFileInfo::exists(path)) throw WorkbookError(QStringLiteral("找不到文件“%1”").arg(path));
    if (!zip_.open(path)) throw WorkbookError(QStringLiteral("“%1”不是Excel工作簿").arg(fileName(path)));

    QHash<QString, QString> byId;
    QHash<QString, QString> byType;
    readRelations(QString(), byId, byType);
    QString workbookPart = byType.value(QStringLiteral("officeDocument"));
    if (workbookPart.isEmpty()) workbookPart = QStringLiteral("xl/workbook.xml");
    if (!zip_.contains(workbookPart))
        throw WorkbookError(QStringLiteral("“%1”不是Excel工作簿").arg(fileName(path)));
    byId.clear();
    byType.clear();
    readRelations(workbookPart, byId, byType);

    // One part at a time: the zip reader inflates one member at once.
    XmlPart book(zip_, path, workbookPart);

    QXmlStreamReader& x = book.x;
    while (book.next()) {
        if (x.tokenType() != QXmlStreamReader::StartElement) continue;
        if (x.name() == QLatin1String("workbookPr")) {
            const auto d = x.attributes().value(QLatin1String("date1904"));
            date1904_ = d == QLatin1String("1") || d == QLatin1String("true");
        } else if (x.name() == QLatin1String("sheet")) {
            QString relId;
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == QLatin1String("id") && !a.prefix().isEmpty()) relId = a.value().toString();
            names_ << x.attributes().value(QLatin1String("name")).toString();
            sheetParts_ << byId.value(relId);
        }
    }
    book.finish();

    readSharedStrings(byType.value(QStringLiteral("sharedStrings")));
    readStyles(byType.value(QStringLiteral("styles")));
    readTitle();
}

XlsxReader::~XlsxReader() = default;

void XlsxReader::readRelations(const QString& partName, QHash<QString, QString>& byId,
                               QHash<QString, QString>& byType) const {
    const QString rels = partName.isEmpty() ? QStringLiteral("_rels/.rels") : relsOf(partName);
    XmlPart part(zip_, path_, rels);
    const QXmlStreamReader& x = part.x;
    while (part.next()) {
        if (x.tokenType() != QXmlStreamReader::StartElement || x.name() != QLatin1String("Relationship"))
            continue;
        const auto attrs = x.attributes();
        if (attrs.value(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
        const QString target = resolve(partName, attrs.value(QLatin1String("Target")).toString());
        const QString type = attrs.value(QLatin1String("Type")).toString();
        byId.insert(attrs.value(QLatin1String("Id")).toString(), target);
        byType.insert(type.mid(type.lastIndexOf(QLatin1Char('/')) + 1), target);
    }
    part.finish();
}

void XlsxReader::readSharedStrings(const QString& partName) {
    XmlPart part(zip_, path_, partName);
    QXmlStreamReader& x = part.x;
    qint64 characters = 0;
    while (part.next()) {
        if (x.tokenType() != QXmlStreamReader::StartElement || x.name() != QLatin1String("si")) continue;
        // Every string may stand in a cell: no more of them, and no more text, than the cells hold.
        shared_ << stringItem(x);
        characters += shared_.last().size();
        if (shared_.size() > kMaxCells || characters > kMaxSharedText)
            throw WorkbookError(QStringLiteral("工作簿“%1”的文字太多（%2），超出了导入能读取的范围")
                                    .arg(fileName(path_), partName));
    }
    part.finish();
}

void XlsxReader::readStyles(const QString& partName) {
    QHash<int, char> custom;
    XmlPart part(zip_, path_, partName);
    const QXmlStreamReader& x = part.x;
    bool inCellXfs = false;
    while (part.next()) {
        if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) inCellXfs = false;
        if (!x.isStartElement()) continue;
        const auto attrs = x.attributes();
        if (x.name() == QLatin1String("numFmt")) {
            custom.insert(attrs.value(QLatin1String("numFmtId")).toInt(),
                          formatKind(attrs.value(QLatin1String("formatCode")).toString()));
        } else if (x.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && x.name() == QLatin1String("xf") && styleKinds_.size() < 65536) {
            const int id = attrs.value(QLatin1String("numFmtId")).toInt();
            styleKinds_ << (custom.contains(id) ? custom.value(id) : builtInFormatKind(id));
        }
    }
    part.finish();
}

void XlsxReader::readTitle() {
    XmlPart part(zip_, path_, QStringLiteral("docProps/core.xml"));
    QXmlStreamReader& x = part.x;
    while (part.next()) {
        if (x.tokenType() == QXmlStreamReader::StartElement && x.name() == QLatin1String("title")) {
            title_ = x.readElementText();
            break;
        }
    }
    part.finish();
}

Sheet XlsxReader::sheet(const QString& name) const {
    const int index = sheetIndex(names_, name);
    if (index < 0) throw WorkbookError(noSuchSheetText(path_, name));
    return sheetAt(index);
}

QString XlsxReader::valueText(const QString& type, int style, const QString& v,
                              const QString& inlineText) const {
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int i = v.toInt(&ok);
        if (!ok || i < 0 || i >= shared_.size())
            throw WorkbookError(QStringLiteral("工作簿“%1”已损坏：单元格引用的共享文字%2不存在")
                                    .arg(fileName(path_), v.left(20)));
        return shared_[i];
    }
    if (type == QLatin1String("inlineStr")) return inlineText;
    if (type == QLatin1String("str")) return unescapeOoxml(v);
    if (type == QLatin1String("b"))
        return v.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == QLatin1String("d")) return v.endsWith(QLatin1String("T00:00:00")) ? v.left(10) : v;
    if (v.isEmpty()) return inlineText;

    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return v;
    const char kind = style >= 0 && style < styleKinds_.size() ? styleKinds_[style] : 'n';
    return formattedNumber(d, kind, date1904_);
}

Sheet XlsxReader::sheetAt(int index) const {
    if (index < 0 || index >= names_.size())
        throw WorkbookError(noSuchSheetText(path_, QString::number(index + 1)));
    const QString partName = sheetParts_[index];
    XmlPart part(zip_, path_, partName, true);
    QXmlStreamReader& x = part.x;
    SheetBuilder cells(names_[index]);
    qint64 row = 0;
    qint64 col = 0;
    while (part.next()) {
        if (x.tokenType() != QXmlStreamReader::StartElement) continue;
        if (x.name() == QLatin1String("row")) {
            qint64 r = 0;
            qint64 ignored = 0;
            parseReference(x.attributes().value(QLatin1String("r")), ignored, r);
            row = r > 0 ? r : row + 1;
            col = 0;
            continue;
        }
        if (x.name() == QLatin1String("mergeCell")) {
            CellRange range;
            if (parseRange(x.attributes().value(QLatin1String("ref")), range)) cells.addMerged(range);
            continue;
        }
        if (x.name() != QLatin1String("c")) continue;
        const auto attrs = x.attributes();
        qint64 refCol = 0;
        qint64 refRow = 0;
        parseReference(attrs.value(QLatin1String("r")), refCol, refRow);
        if (refRow > 0) row = refRow;
        if (row <= 0) row = 1;
        col = refCol > 0 ? refCol : col + 1;
        cells.checkPlace(row, col);
        const QString type = attrs.value(QLatin1String("t")).toString();
        const int style =
            attrs.hasAttribute(QLatin1String("s")) ? attrs.value(QLatin1String("s")).toInt() : -1;
        QString v;
        QString inlineText;
        bool formula = false;
        bool stored = false;  // the cell holds a value (a formula's result among them)
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == QLatin1String("c")) break;
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("v")) {
                v = x.readElementText(QXmlStreamReader::SkipChildElements);
                stored = true;
            } else if (x.name() == QLatin1String("is")) {
                inlineText = stringItem(x);
                stored = true;
            } else {
                formula = formula || x.name() == QLatin1String("f");
                x.skipCurrentElement();
            }
        }
        if (type == QLatin1String("e")) {
            cells.addIssue(row, col, CellIssue::ErrorValue, v.left(20));
        } else if (formula && !stored) {
            // Written by a program that does not calculate: the value shows only once Excel has
            // calculated the sheet and saved it.
            cells.addIssue(row, col, CellIssue::FormulaWithoutResult);
        } else {
            cells.set(row, col, valueText(type, style, v, inlineText));
        }
    }
    part.finish();
    return cells.finish();
}

}  // namespace workbook
