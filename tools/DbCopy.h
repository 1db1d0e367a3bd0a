#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <stdexcept>

namespace data {
struct ServerSettings;
}

// Copies the program's data from one database to another: a trfp.mdb into a PostgreSQL database and
// back. Every table is copied whole with its ids, in one transaction on the target, and checked before
// that transaction commits (rows and the sum of every numeric column, table by table); anything that
// does not match rolls the copy back, so the target is either a complete copy or as empty as before.
namespace dbcopy {

// Why a copy did not happen, in the user's words (Chinese), naming the table where it matters.
class CopyError : public std::runtime_error {
  public:
    explicit CopyError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

struct ColumnSum {
    QString column;
    double sum = 0;  // the same on both sides, as checked
};

struct TableCheck {
    QString table;
    qint64 rows = 0;
    QList<ColumnSum> sums;  // every numeric column
};

using Progress = std::function<void(const QString& table, qint64 rowsCopied)>;

// Copies every table of `from` into `to`, which must hold the same schema version and no rows. Tables
// the database keeps by itself (the note search's) fill on the target as the notes arrive. On a server
// target its sequences are set past the copied ids. Throws CopyError.
QList<TableCheck> copyDatabase(const QSqlDatabase& from, const QSqlDatabase& to,
                               const Progress& progress = {});

// The whole tool: trfp.mdb file into the server database the settings name (an empty database gets the
// schema first), and a server database into a new trfp.mdb file (an existing file must be empty).
QList<TableCheck> copyFileToServer(const QString& file, const data::ServerSettings& server,
                                   const Progress& progress = {});
QList<TableCheck> copyServerToFile(const data::ServerSettings& server, const QString& file,
                                   const Progress& progress = {});

}  // namespace dbcopy
