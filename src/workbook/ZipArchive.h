#pragma once
#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>

namespace workbook {

// The members of a zip file, read with minizip's unzip (the system's libminizip, which libxlsxwriter
// links for writing). Each member is inflated as it is read and never beyond a limit, whatever its
// header claims, so that a small file that would inflate to gigabytes is refused at the limit.
//
// Link no QuaZip beside it: QuaZip exports its own, changed copy of minizip's functions (zipOpen3,
// unzOpen ...), which take the place of the system's in a process that also loads libxlsxwriter, and
// writing a workbook then crashes.
class ZipArchive {
  public:
    enum class Status {
        Ok,
        Missing,   // no member of that name
        TooLarge,  // it inflates to more than the limit
        Damaged,   // it cannot be inflated, or what it inflates to fails its checksum
    };

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Reads the central directory; false when the file is no zip archive.
    bool open(const QString& path);
    void close();
    QStringList names() const { return order_; }
    bool contains(const QString& name) const { return entries_.contains(name.toLower()); }
    // The inflated size the member's header claims (its content may still differ); -1 when missing.
    qint64 declaredSize(const QString& name) const;

    // The member's content (name compared without regard to case), at most limit bytes inflated. ok is
    // false and status says why when it is missing, larger or damaged.
    QByteArray read(const QString& name, bool* ok = nullptr, Status* status = nullptr,
                    qint64 limit = 128ll * 1024 * 1024);

    // The member as a device that inflates it while it is read, for a parser that reads as it goes.
    // Only one member can be read at a time. It stops with an error past limit bytes; status() tells
    // how reading ended once the parser has stopped (and checks the rest of the member).
    class Member : public QIODevice {
      public:
        ~Member() override;
        bool isSequential() const override { return true; }
        // Ok when the whole member was read and passed its checksum; reads the rest if the parser
        // stopped early on a complete document.
        Status status();

      protected:
        qint64 readData(char* data, qint64 maxSize) override;
        qint64 writeData(const char*, qint64) override { return -1; }

      private:
        friend class ZipArchive;
        Member(void* unz, qint64 limit) : unz_(unz), limit_(limit) {}
        void end(Status s);
        void* unz_;
        qint64 limit_;
        qint64 total_ = 0;
        bool ended_ = false;
        Status status_ = Status::Ok;
    };
    // nullptr with status set when the member is missing, claims to be larger than limit, or cannot
    // be opened.
    std::unique_ptr<Member> member(const QString& name, qint64 limit, Status* status);

  private:
    struct Entry {
        QString name;
        quint64 directoryPos = 0;  // minizip's position of the member's central directory record
        quint64 fileNumber = 0;
        quint64 size = 0;  // as declared
    };

    void* unz_ = nullptr;            // unzFile
    QHash<QString, Entry> entries_;  // by lower-case name
    QStringList order_;
};

}  // namespace workbook
