#include "workbook/XlsRecords.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <optional>

namespace workbook {

namespace {

// A workbook file larger than this is not read at all (an import needs a small fraction of it).
constexpr qint64 kMaxFileBytes = 256ll * 1024 * 1024;

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

quint16 u16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}
quint32 u32(const uchar* p) {
    return quint32(u16(p)) | quint32(u16(p + 2)) << 16;
}

class Damaged {};  // thrown inside, told as a WorkbookError outside

// The streams of an OLE2 compound file, as far as reading one stream by name needs them.
class CompoundFile {
  public:
    CompoundFile(const uchar* data, qint64 size) : data_(data), size_(size) {
        if (size < 512 || std::memcmp(data, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0) throw Damaged();
        const int shift = u16(data + 0x1E);
        if (shift != 9 && shift != 12) throw Damaged();
        sectorSize_ = 1 << shift;
        sectors_ = quint32(std::max<qint64>(0, size / sectorSize_ - 1));
        if (u16(data + 0x20) != 6) throw Damaged();
        miniCutoff_ = u32(data + 0x38);

        // The FAT's sectors: 109 listed in the header, the others in a chain of DIFAT sectors.
        const quint32 fatSectors = u32(data + 0x2C);
        if (fatSectors > sectors_) throw Damaged();
        QList<quint32> fatList;
        for (int i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i)
            fatList << u32(data + 0x4C + 4 * i);
        quint32 difat = u32(data + 0x44);
        for (quint32 guard = 0; quint32(fatList.size()) < fatSectors; ++guard) {
            if (guard > sectors_) throw Damaged();
            const uchar* s = sector(difat);
            const int perSector = sectorSize_ / 4 - 1;
            for (int i = 0; i < perSector && quint32(fatList.size()) < fatSectors; ++i)
                fatList << u32(s + 4 * i);
            difat = u32(s + 4 * perSector);
        }
        fat_.reserve(qsizetype(fatSectors) * (sectorSize_ / 4));
        for (quint32 f : fatList) {
            const uchar* s = sector(f);
            for (int i = 0; i < sectorSize_ / 4; ++i) fat_ << u32(s + 4 * i);
        }

        const QByteArray dir = chain(u32(data + 0x30), -1);
        for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
            const auto* e = reinterpret_cast<const uchar*>(dir.constData() + at);
            Entry entry;
            const int nameBytes = std::min<int>(u16(e + 64), 64);
            entry.name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(e), std::max(0, nameBytes / 2 - 1));
            entry.type = e[66];
            entry.start = u32(e + 116);
            entry.size = u32(e + 120);
            entries_ << entry;
        }
        if (entries_.isEmpty() || entries_[0].type != 5) throw Damaged();
    }

    // The stream named one of names (case ignored); empty when there is none.
    QByteArray stream(const QStringList& names) const {
        for (const Entry& e : entries_) {
            if (e.type != 2) continue;
            for (const QString& n : names) {
                if (e.name.compare(n, Qt::CaseInsensitive) != 0) continue;
                if (e.size >= miniCutoff_) return chain(e.start, e.size);
                return miniStream(e.start, e.size);
            }
        }
        return {};
    }

  private:
    struct Entry {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint32 size = 0;
    };

    const uchar* sector(quint32 n) const {
        if (n >= sectors_) throw Damaged();
        return data_ + (qint64(n) + 1) * sectorSize_;
    }
    // The sectors of a chain joined; size -1: the whole chain.
    QByteArray chain(quint32 start, qint64 size) const {
        QByteArray out;
        if (size > size_) throw Damaged();
        for (quint32 n = start, count = 0; n != kEndOfChain; n = fat_.value(n, kEndOfChain + 1), ++count) {
            if (count > sectors_ || (size >= 0 && out.size() >= size)) break;
            out.append(reinterpret_cast<const char*>(sector(n)), sectorSize_);
        }
        if (size >= 0) {
            if (out.size() < size) throw Damaged();
            out.truncate(size);
        }
        return out;
    }
    QByteArray miniStream(quint32 start, quint32 size) const {
        const QByteArray mini = chain(entries_[0].start, entries_[0].size);
        const QByteArray miniFatBytes = chain(u32(data_ + 0x3C), -1);
        const qsizetype miniSectors = miniFatBytes.size() / 4;
        QByteArray out;
        for (quint32 n = start, count = 0; n != kEndOfChain && out.size() < qsizetype(size); ++count) {
            if (qsizetype(n) >= miniSectors || count > quint32(miniSectors)) throw Damaged();
            if ((qint64(n) + 1) * 64 > mini.size()) throw Damaged();
            out.append(mini.constData() + qsizetype(n) * 64, 64);
            n = u32(reinterpret_cast<const uchar*>(miniFatBytes.constData()) + 4 * n);
        }
        if (out.size() < qsizetype(size)) throw Damaged();
        out.truncate(size);
        return out;
    }

    const uchar* data_;
    qint64 size_;
    int sectorSize_ = 512;
    quint32 sectors_ = 0;
    quint32 miniCutoff_ = 4096;
    QList<quint32> fat_;
    QList<Entry> entries_;
};

// The records of a BIFF stream, one after the other from an offset.
class Records {
  public:
    explicit Records(const QByteArray& stream, qint64 at = 0) : s_(stream), at_(at) {}
    // The next record; false past the stream's end. A record longer than BIFF8 allows, or a cell
    // record of the wrong size or beyond column IV, is damage: it is how a record stream knocked out of
    // step shows, and FreeXL would read on from there into memory that is not the file's.
    bool next() {
        if (at_ + 4 > s_.size()) return false;
        const auto* p = reinterpret_cast<const uchar*>(s_.constData() + at_);
        id = u16(p);
        length = u16(p + 2);
        if (length > 8224 || at_ + 4 + length > s_.size()) throw Damaged();
        int fixed = -1;
        switch (id) {
            case 0x027E:  // RK
            case 0x00FD:  // LABELSST
                fixed = 10;
                break;
            case 0x0203:  // NUMBER
                fixed = 14;
                break;
            case 0x0201:  // BLANK
                fixed = 6;
                break;
            case 0x0205:  // BOOLERR
                fixed = 8;
                break;
            default:
                break;
        }
        if (fixed >= 0 && (length != fixed || u16(p + 6) > 255)) throw Damaged();
        if (id == 0x00BD && (length < 12 || (length - 6) % 6 != 0)) throw Damaged();  // MULRK
        if (id == 0x00BE && (length < 8 || (length - 6) % 2 != 0)) throw Damaged();   // MULBLANK
        if ((id == 0x0006 || id == 0x0204) && (length < 6 || u16(p + 6) > 255)) throw Damaged();
        data = p + 4;
        at_ += 4 + length;
        return true;
    }
    // The id of the record after the current one, 0 at the end.
    quint16 peek() const {
        return at_ + 4 <= s_.size() ? u16(reinterpret_cast<const uchar*>(s_.constData() + at_)) : 0;
    }
    quint16 id = 0;
    int length = 0;
    const uchar* data = nullptr;

  private:
    const QByteArray& s_;
    qint64 at_;
};

// A BIFF8 unicode string of cch characters from p (flags byte first) within n bytes; the rest of a
// string cut by the record's end is left out.
QString biffString(const uchar* p, int n, int cch) {
    if (n < 1) return {};
    const bool wide = p[0] & 0x01;
    const int available = (n - 1) / (wide ? 2 : 1);
    const int count = std::min(cch, available);
    if (wide) return QString::fromUtf16(reinterpret_cast<const char16_t*>(p + 1), count);
    return QString::fromLatin1(reinterpret_cast<const char*>(p + 1), count);
}

QString errorText(int code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULL!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALUE!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NAME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        case 0x2A:
            return QStringLiteral("#N/A");
        default:
            return QStringLiteral("#ERROR");
    }
}

}  // namespace

XlsRecords::XlsRecords(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;  // FreeXL says what is wrong with it
    if (file.size() > kMaxFileBytes)
        throw WorkbookError(QStringLiteral("工作簿“%1”超过%2 MB，超出了导入能读取的范围")
                                .arg(name)
                                .arg(kMaxFileBytes / (1024 * 1024)));
    const uchar* data = file.map(0, file.size());
    if (!data) return;
    QString failingSheet;
    try {
        std::optional<CompoundFile> compound;
        try {
            compound.emplace(data, file.size());
        } catch (const Damaged&) {
            throw WorkbookError(
                QStringLiteral("“%1”不是可以读取的Excel 97-2003工作簿（文件已损坏）").arg(name));
        }
        const QByteArray stream = compound->stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
        Records globals(stream);
        if (!globals.next() || globals.id != 0x0809 || globals.length < 4 || u16(globals.data) != 0x0600)
            return;  // not BIFF8
        QList<std::pair<QString, qint64>> boundSheets;
        QHash<int, QString> formats;
        QList<int> xfFormats;
        for (;;) {
            if (!globals.next()) throw Damaged();  // no end of the workbook's globals
            if (globals.id == 0x000A) break;
            const uchar* d = globals.data;
            const int n = globals.length;
            if (globals.id == 0x0085 && n >= 8) {  // BOUNDSHEET8
                boundSheets.append({biffString(d + 7, n - 7, d[6]), qint64(u32(d))});
            } else if (globals.id == 0x041E && n >= 5) {  // FORMAT
                formats.insert(u16(d), biffString(d + 4, n - 4, u16(d + 2)));
            } else if (globals.id == 0x00E0 && n >= 4) {  // XF
                xfFormats << u16(d + 2);
            } else if (globals.id == 0x0022 && n >= 2) {  // DATEMODE
                date1904_ = u16(d) == 1;
            }
        }
        for (int f : xfFormats)
            xfKinds_ << (formats.contains(f) ? formatKind(formats.value(f)) : builtInFormatKind(f));

        for (const auto& [sheetName, offset] : boundSheets) {
            failingSheet = sheetName;
            SheetRecords sheet;
            sheet.name = sheetName;
            Records r(stream, offset);
            if (!r.next() || r.id != 0x0809) throw Damaged();
            int nested = 0;  // the substreams of charts inside a sheet
            int records = 0;
            Formula* awaitingText = nullptr;
            for (;;) {
                if (!r.next()) throw Damaged();  // the sheet's records run past the stream
                if (++records > 4 * kMaxCells) throw Damaged();
                const uchar* d = r.data;
                const int n = r.length;
                if (r.id == 0x0809) {
                    ++nested;
                    continue;
                }
                if (r.id == 0x000A) {
                    if (nested-- == 0) break;
                    continue;
                }
                if (nested > 0) continue;
                switch (r.id) {
                    case 0x0200:  // DIMENSIONS: one past the last row and column
                        if (n >= 10 && (u32(d + 4) > 65536 || u16(d + 10) > 256)) {
                            throw WorkbookError(QStringLiteral("工作簿“%1”已损坏：工作表“%2”声称有%3行、%"
                                                               "4列，超出了Excel 97-2003工作表的范围")
                                                    .arg(name, sheetName)
                                                    .arg(u32(d + 4))
                                                    .arg(u16(d + 10)));
                        }
                        break;
                    case 0x0006: {  // FORMULA
                        if (n < 20) throw Damaged();
                        if (sheet.formulas.size() >= kMaxCells) throw Damaged();
                        Formula f;
                        f.row = u16(d);
                        f.col = u16(d + 2);
                        f.xf = u16(d + 4);
                        const uchar* v = d + 6;
                        awaitingText = nullptr;
                        if (u16(v + 6) != 0xFFFF) {
                            f.kind = Formula::Number;
                            std::memcpy(&f.number, v, 8);
                        } else if (v[0] == 0) {
                            f.kind = Formula::Text;  // the text follows in a STRING record
                        } else if (v[0] == 1) {
                            f.kind = Formula::Boolean;
                            f.number = v[2] ? 1 : 0;
                        } else if (v[0] == 2) {
                            f.kind = Formula::Error;
                            f.text = errorText(v[2]);
                        }  // 3: an empty text, which is also what writers that do not calculate store
                        sheet.formulas << f;
                        if (f.kind == Formula::Text) {
                            awaitingText = &sheet.formulas.last();
                            awaitingText->kind = Formula::NoResult;  // until its STRING record comes
                        }
                        break;
                    }
                    case 0x0207:  // STRING: the text result of the formula before
                        if (awaitingText && n >= 3) {
                            int cch = u16(d);
                            QString text = biffString(d + 2, n - 2, cch);
                            // The rest of a long text stands in CONTINUE records, each with its flags.
                            while (text.size() < cch && r.peek() == 0x003C && r.next())
                                text += biffString(r.data, r.length, cch - int(text.size()));
                            awaitingText->kind = Formula::Text;
                            awaitingText->text = text;
                        }
                        awaitingText = nullptr;
                        break;
                    case 0x00E5:  // MERGEDCELLS
                        if (n >= 2) {
                            const int count = std::min<int>(u16(d), (n - 2) / 8);
                            for (int i = 0; i < count; ++i) {
                                const uchar* m = d + 2 + 8 * i;
                                sheet.merged
                                    << CellRange{u16(m) + 1, u16(m + 4) + 1, u16(m + 2) + 1, u16(m + 6) + 1};
                            }
                            if (sheet.merged.size() > kMaxCells) throw Damaged();
                        }
                        break;
                    case 0x0203:  // NUMBER
                    case 0x027E:  // RK
                        if (n >= 6 && xfKind(u16(d + 4)) == 'p')
                            sheet.percentCells.insert(SheetRecords::key(u16(d), u16(d + 2)));
                        break;
                    case 0x00BD:  // MULRK: one row, several columns, each with its format
                        if (n >= 6) {
                            const int row = u16(d);
                            const int first = u16(d + 2);
                            for (int i = 0; 4 + 6 * i + 6 <= n - 2; ++i)
                                if (xfKind(u16(d + 4 + 6 * i)) == 'p')
                                    sheet.percentCells.insert(SheetRecords::key(row, first + i));
                        }
                        break;
                    case 0x0205:  // BOOLERR: an error typed as a constant
                        if (n >= 8 && d[7] == 1) {
                            sheet.errorCells.append({u16(d), u16(d + 2)});
                            sheet.errorTexts << errorText(d[6]);
                        }
                        break;
                    default:
                        break;
                }
                if (sheet.percentCells.size() > kMaxCells || sheet.errorCells.size() > kMaxCells)
                    throw Damaged();
                if (r.id != 0x0006 && r.id != 0x0207 && r.id != 0x04BC && r.id != 0x0221 && r.id != 0x0236)
                    awaitingText = nullptr;  // a STRING belongs only right after its formula
            }
            sheets_ << sheet;
        }
    } catch (const Damaged&) {
        throw WorkbookError(
            failingSheet.isEmpty()
                ? QStringLiteral("工作簿“%1”已损坏，无法读取").arg(name)
                : QStringLiteral("工作簿“%1”已损坏：工作表“%2”无法读取").arg(name, failingSheet));
    }
}

const XlsRecords::SheetRecords* XlsRecords::sheet(const QString& name) const {
    for (const SheetRecords& s : sheets_)
        if (s.name == name) return &s;
    return nullptr;
}

char XlsRecords::xfKind(int xf) const {
    return xf >= 0 && xf < xfKinds_.size() ? xfKinds_[xf] : 'n';
}

}  // namespace workbook
