#pragma once
#include "data/Sql.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace data {
class DataHub;
class EnvironmentOverride;
}  // namespace data

// A fresh database from the schema in a temporary folder, with the few rows a test adds itself.
// The folder is also the program's folder for the test (templates, trfp.mdb), and the clock is fixed.
//
// With TRFP_TEST_BACKEND=postgres (and TRFP_TEST_PGHOST, _PGPORT, _PGUSER, _PGPASSWORD naming a server
// whose user may create databases, as scripts/pg-cluster.sh starts one) the database is instead a new
// database of its own on that server, named in trfp.server in the program's folder, so that openHub()
// and the whole program open the server; it is dropped again at the end.
class TestDatabase {
  public:
    explicit TestDatabase(const QDateTime& now = QDateTime(QDate(2009, 11, 7), QTime(10, 30, 0)));
    ~TestDatabase();

    QSqlDatabase& db() { return db_; }
    QString path() const;  // the trfp.mdb file (none is made on the server)
    QString dir() const;   // the program's folder
    bool onServer() const { return !serverDatabase_.isEmpty(); }
    void setNow(const QDateTime& now);

    // insert into table (keys...) values (...); returns the new row's key.
    qint64 insert(const QString& table, const QVariantMap& values);
    QVariant scalar(const QString& sql, const QVariantMap& params = {});
    int count(const QString& table, const QString& where = {}, const QVariantMap& params = {});

    // The delivered rows: one 管理 user with an empty password, djno, company profile, format "送货单".
    void addDeliveredRows();

    // A write the database itself refuses with `message`, to see that an action leaves nothing half
    // written: a trigger `name` at `timing` ("before insert on shd", "before update of 状态 on shd"),
    // for the rows where `when` holds ("NEW.商品编号 = 'B'"; empty: every row), on the file or the server.
    void refuseWrites(const QString& name, const QString& timing, const QString& message,
                      const QString& when = {});

    // A second connection `name` to this database, as another thread or workstation holds one: the
    // file opened as it is (QSQLITE), or the server's database (data::openServerDatabase). The caller
    // closes it and removes the connection name.
    QSqlDatabase openConnection(const QString& name);

    // A hub opened on this file (connection "cnn"); the test's own connection stays open beside it.
    std::unique_ptr<data::DataHub> openHub();

  private:
    QTemporaryDir dir_;
    QSqlDatabase db_;
    QString connection_;
    QString serverDatabase_;  // the database made on the server for this test; empty on a file
    std::unique_ptr<data::EnvironmentOverride> envGuard_;
    QDateTime now_;
};
