#include "workbook/ZipArchive.h"

#include <minizip/unzip.h>
#include <QFile>
#include <climits>

namespace workbook {

namespace {
// A workbook package has some dozens of members; a directory of more is no workbook's.
constexpr quint64 kMaxMembers = 10000;

unzFile handle(void* p) {
    return static_cast<unzFile>(p);
}
}  // namespace

ZipArchive::~ZipArchive() {
    close();
}

void ZipArchive::close() {
    if (unz_) unzClose(handle(unz_));
    unz_ = nullptr;
    entries_.clear();
    order_.clear();
}

bool ZipArchive::open(const QString& path) {
    close();
    const QByteArray name = QFile::encodeName(path);
    unz_ = unzOpen64(name.constData());
    if (!unz_) return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(handle(unz_), &global) != UNZ_OK || global.number_entry > kMaxMembers) {
        close();
        return false;
    }
    for (int rc = unzGoToFirstFile(handle(unz_)); rc != UNZ_END_OF_LIST_OF_FILE;
         rc = unzGoToNextFile(handle(unz_))) {
        unz_file_info64 info{};
        char raw[1024];
        unz64_file_pos pos{};
        if (rc != UNZ_OK || order_.size() >= qsizetype(kMaxMembers) ||
            unzGetCurrentFileInfo64(handle(unz_), &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(handle(unz_), &pos) != UNZ_OK) {
            close();
            return false;
        }
        const QByteArray bytes(raw, qsizetype(qMin<uLong>(info.size_filename, sizeof raw - 1)));
        Entry entry;
        // Bit 11: the name is UTF-8; package part names are ASCII or UTF-8 in practice either way.
        entry.name = (info.flag & 0x800) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
        entry.directoryPos = pos.pos_in_zip_directory;
        entry.fileNumber = pos.num_of_file;
        entry.size = info.uncompressed_size;
        const QString key = entry.name.toLower();
        if (!entries_.contains(key)) order_ << entry.name;
        entries_.insert(key, entry);
    }
    return true;
}

qint64 ZipArchive::declaredSize(const QString& name) const {
    const auto it = entries_.constFind(name.toLower());
    return it == entries_.constEnd() ? -1 : qint64(qMin<quint64>(it->size, quint64(LLONG_MAX)));
}

std::unique_ptr<ZipArchive::Member> ZipArchive::member(const QString& name, qint64 limit, Status* status) {
    const auto it = entries_.constFind(name.toLower());
    *status = Status::Missing;
    if (!unz_ || it == entries_.constEnd()) return nullptr;
    // What the header claims is enough to refuse at once; the limit holds while reading as well.
    *status = Status::TooLarge;
    if (it->size > quint64(limit)) return nullptr;
    *status = Status::Damaged;
    const unz64_file_pos pos{it->directoryPos, it->fileNumber};
    if (unzGoToFilePos64(handle(unz_), &pos) != UNZ_OK || unzOpenCurrentFile(handle(unz_)) != UNZ_OK)
        return nullptr;
    *status = Status::Ok;
    std::unique_ptr<Member> m(new Member(unz_, limit));
    m->QIODevice::open(QIODevice::ReadOnly);
    return m;
}

QByteArray ZipArchive::read(const QString& name, bool* ok, Status* status, qint64 limit) {
    Status s = Status::Ok;
    QByteArray out;
    if (auto m = member(name, limit, &s)) {
        out = m->readAll();
        s = m->status();
    }
    if (s != Status::Ok) out.clear();
    if (ok) *ok = s == Status::Ok;
    if (status) *status = s;
    return out;
}

ZipArchive::Member::~Member() {
    if (!ended_) unzCloseCurrentFile(handle(unz_));
}

void ZipArchive::Member::end(Status s) {
    if (ended_) return;
    ended_ = true;
    // Closing checks the checksum when the whole member was read.
    const int rc = unzCloseCurrentFile(handle(unz_));
    status_ = s != Status::Ok ? s : (rc == UNZ_OK ? Status::Ok : Status::Damaged);
}

qint64 ZipArchive::Member::readData(char* data, qint64 maxSize) {
    if (ended_) return -1;
    if (maxSize <= 0) return 0;  // QIODevice asks for nothing at times; minizip's 0 would mean the end
    const int n = unzReadCurrentFile(handle(unz_), data, unsigned(qMin<qint64>(maxSize, INT_MAX)));
    if (n < 0) {
        end(Status::Damaged);
        return -1;
    }
    if (n == 0) {
        end(Status::Ok);
        return -1;  // the end of the member
    }
    total_ += n;
    if (total_ > limit_) {
        end(Status::TooLarge);
        return -1;
    }
    return n;
}

ZipArchive::Status ZipArchive::Member::status() {
    // A parser may stop at the document's end before the member's: the rest is read (within the
    // limit) so that the checksum is checked over all of it.
    char buffer[16384];
    while (!ended_) readData(buffer, sizeof buffer);
    return status_;
}

}  // namespace workbook
