#pragma once
// Writes .xlsx packages part by part with minizip's zip side, for workbooks that no spreadsheet program
// would write: cells far out, parts that inflate to hundreds of MB, sizes that lie, DTDs.
#include <minizip/zip.h>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <utility>

namespace testxlsx {

// A stretch of a part: bytes written `times` times over, so that a large part is never held whole.
struct Piece {
    QByteArray bytes;
    qint64 times = 1;
};
using Content = QList<Piece>;

inline bool writeZip(const QString& path, const QList<std::pair<QString, Content>>& parts) {
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z) return false;
    for (const auto& [name, content] : parts) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(z, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, 1, 1) != ZIP_OK)
            return false;
        for (const Piece& p : content)
            for (qint64 i = 0; i < p.times; ++i)
                zipWriteInFileInZip(z, p.bytes.constData(), unsigned(p.bytes.size()));
        zipCloseFileInZip(z);
    }
    return zipClose(z, nullptr) == ZIP_OK;
}

// The inflated size a member's local and central headers claim, changed to `size` (both, so that
// they agree with each other and only the content tells the truth).
inline bool claimSize(const QString& path, const QByteArray& member, quint32 size) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray zip = f.readAll();
    int patched = 0;
    for (const QByteArray& sig : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
        const int nameAt = sig[2] == 3 ? 30 : 46;
        const int sizeAt = sig[2] == 3 ? 22 : 24;
        for (qsizetype i = zip.indexOf(sig); i >= 0; i = zip.indexOf(sig, i + 4))
            if (zip.mid(i + nameAt, member.size()) == member) {
                for (int b = 0; b < 4; ++b) zip[i + sizeAt + b] = char((size >> (8 * b)) & 0xFF);
                ++patched;
            }
    }
    f.seek(0);
    f.write(zip);
    return patched == 2;
}

inline Content text(const QByteArray& xml) {
    return {Piece{xml}};
}

// A workbook of one sheet named "sp": the sheet's XML is `sheetData`'s content between the worksheet's
// own tags; styles and shared strings when given.
inline QList<std::pair<QString, Content>> oneSheet(const Content& sheetData, const QByteArray& styles = {},
                                                   const QByteArray& sharedStrings = {},
                                                   const QByteArray& afterSheetData = {}) {
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    QList<std::pair<QString, Content>> parts{
        {"_rels/.rels",
         text("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")},
        {"xl/workbook.xml",
         text("<workbook " + ns +
              " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheets><sheet name=\"sp\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
        {"xl/_rels/workbook.xml.rels",
         text("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/styles\" Target=\"styles.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>")},
    };
    Content sheet{Piece{"<worksheet " + ns + "><sheetData>"}};
    sheet += sheetData;
    sheet << Piece{"</sheetData>" + afterSheetData + "</worksheet>"};
    parts.append({"xl/worksheets/sheet1.xml", sheet});
    if (!styles.isEmpty())
        parts.append({"xl/styles.xml", text("<styleSheet " + ns + ">" + styles + "</styleSheet>")});
    if (!sharedStrings.isEmpty())
        parts.append({"xl/sharedStrings.xml", text("<sst " + ns + ">" + sharedStrings + "</sst>")});
    return parts;
}

}  // namespace testxlsx
