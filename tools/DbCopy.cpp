/*
 * Copies every program table from one database, an SQLite file or a server, into an empty database
 * of the same schema version and layout. It then checks row counts and the sums of numeric columns
 * before keeping the result. copyFileToServer and copyServerToFile open named connections and hand
 * them to copyDatabase, which reads the source inside one read transaction. copyWithin checks
 * versions, emptiness and matching tables, then copies each table in batched inserts inside a
 * single target transaction. On the server it also resets the id sequences, measures both sides
 * and commits. Any failure throws CopyError and rolls the target back, so it stays as empty as it
 * was.
 */
#include "DbCopy.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/ServerSettings.h"
#include "data/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <list>

namespace dbcopy {

namespace {

// Kept by the database itself: the note search's texts and their changes are filled from shd on the
// target as the notes arrive (copying them would write every one twice), and the server's schema version
// is its own.
const QSet<QString> kKeptByDatabase{QStringLiteral("shd_search"), QStringLiteral("shd_search_changes"),
                                    QStringLiteral("trfp_version")};

// Rows per insert statement: a few thousand values, well under either database's limit of parameters.
constexpr int kRowsPerInsert = 200;

// Names the database in messages: a server by its database name, a file by its name without the
// folder.
QString where(const QSqlDatabase& db) {
    return data::isServer(db) ? QStringLiteral("服务器数据库“%1”").arg(db.databaseName())
                              : QStringLiteral("文件“%1”").arg(QFileInfo(db.databaseName()).fileName());
}

// Every statement goes through prepare, with values bound in order. A failure at either step
// throws CopyError carrying the driver's text, so callers never check results themselves.
// Forward-only, since each result is read once from start to end.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values) q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        throw CopyError(
            QStringLiteral("读写%1时出错，复制没有进行。\n%2").arg(where(db), q.lastError().text()));
    return q;
}

// numeric marks a column whose sum is compared after the copy.
struct Column {
    QString name;
    bool numeric = false;
};

struct Table {
    QString name;
    QList<Column> columns;  // in the table's order
    // Case-insensitive, so a column spelt differently on the two sides still matches. Returns -1
    // when none does.
    int find(const QString& column) const {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
};

// Matches the declared type by substrings: INTEGER, BIGINT, REAL, FLOAT, DOUBLE, NUMERIC and
// DECIMAL(10,2) all count, while TEXT or an empty declaration does not.
bool numericSqliteType(const QString& declared) {
    const QString t = declared.toUpper();
    return t.contains(QLatin1String("INT")) || t.contains(QLatin1String("REAL")) ||
           t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")) ||
           t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("DEC"));
}

// Exact match on data_type as information_schema spells it. Any other type, text and dates
// included, stays out of the sum check.
bool numericServerType(const QString& type) {
    static const QSet<QString> numeric{QStringLiteral("smallint"),         QStringLiteral("integer"),
                                       QStringLiteral("bigint"),           QStringLiteral("real"),
                                       QStringLiteral("double precision"), QStringLiteral("numeric")};
    return numeric.contains(type);
}

// The program's tables of db with their columns, without what the database keeps by itself (SQLite's
// own tables, the full-text index and its shadow tables, the note search's texts).
QList<Table> tablesOf(const QSqlDatabase& db) {
    QList<Table> tables;
    if (data::isServer(db)) {
        // Sorting by table name and then column position lets the loop below group the columns by
        // watching for a new name.
        QSqlQuery q = run(
            db, QStringLiteral("select table_name, column_name, data_type from information_schema.columns\n"
                               "where table_schema = current_schema()\n"
                               "and table_name in (select table_name from information_schema.tables\n"
                               "  where table_schema = current_schema() and table_type = 'BASE TABLE')\n"
                               "order by table_name, ordinal_position"));
        while (q.next()) {
            const QString table = q.value(0).toString();
            if (kKeptByDatabase.contains(table)) continue;
            // A new Table starts whenever the name changes, which depends on the order by above.
            if (tables.isEmpty() || tables.last().name != table) tables.append(Table{table, {}});
            tables.last().columns.append(
                Column{q.value(1).toString(), numericServerType(q.value(2).toString())});
        }
        return tables;
    }
    // All names and the virtual ones are gathered first. The filter below then knows every virtual
    // table before it looks at any name.
    QStringList names, virtualTables;
    QSqlQuery q =
        run(db, QStringLiteral("select name, sql from sqlite_master where type = 'table' order by name"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name.startsWith(QLatin1String("sqlite_"))) continue;
        if (q.value(1).toString().startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive))
            virtualTables << name;
        names << name;
    }
    for (const QString& name : std::as_const(names)) {
        if (kKeptByDatabase.contains(name) || virtualTables.contains(name)) continue;
        // A name that is a virtual table's name, an underscore and more is taken as that table's
        // shadow table and skipped. For example v_data is skipped for a virtual table v.
        const bool shadow = std::any_of(virtualTables.cbegin(), virtualTables.cend(), [&](const QString& v) {
            return name.startsWith(v + QLatin1Char('_'));
        });
        if (shadow) continue;
        Table table{name, {}};
        QSqlQuery columns =
            run(db, QStringLiteral("select name, type from pragma_table_info(?) order by cid"), {name});
        while (columns.next())
            table.columns.append(
                Column{columns.value(0).toString(), numericSqliteType(columns.value(1).toString())});
        tables.append(table);
    }
    return tables;
}

// The pointer points into tables and is valid only while that list lives unchanged.
const Table* findTable(const QList<Table>& tables, const QString& name) {
    for (const Table& t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

qint64 rowCount(const QSqlDatabase& db, const QString& table) {
    QSqlQuery q = run(db, QStringLiteral("select count(*) from %1").arg(data::quotedName(table)));
    q.next();
    return q.value(0).toLongLong();
}

// Rows and the sum of each of `numeric` (names as db spells them) in one pass.
TableCheck measure(const QSqlDatabase& db, const QString& table, const QStringList& numeric) {
    // Result column 0 is count(*) and column i + 1 is the sum of numeric[i]. For example, two
    // numeric columns a and b give select count(*), sum("a"), sum("b").
    QStringList exprs{QStringLiteral("count(*)")};
    for (const QString& c : numeric) exprs << QStringLiteral("sum(%1)").arg(data::quotedName(c));
    QSqlQuery q = run(
        db,
        QStringLiteral("select %1 from %2").arg(exprs.join(QStringLiteral(", ")), data::quotedName(table)));
    q.next();
    TableCheck check{table, q.value(0).toLongLong(), {}};
    for (int i = 0; i < numeric.size(); ++i)
        check.sums.append(ColumnSum{numeric[i], q.value(i + 1).toDouble()});
    return check;
}

// Sums over the same values taken in another order may differ in the last bits of a double.
bool sameSum(double a, double b) {
    // The tolerance is relative with a floor of 1. Values 1e6 and 1e6 + 0.0005 match, because
    // 0.0005 ≤ 1e-9 * 1e6 = 0.001, and near zero differences up to 1e-9 pass.
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// The target's prepared inserts live until the transaction has ended: a server refuses to free a
// statement inside a transaction that an error has aborted.
using Held = std::list<QSqlQuery>;

// Every source column has to exist in the target, matched without case, or the copy stops. Target
// columns the source lacks are not written. Rows are read once and inserted in batches of
// kRowsPerInsert, and progress receives the running row count after each batch.
void copyTable(Held& held, const QSqlDatabase& from, const Table& source, const QSqlDatabase& to,
               const Table& target, const Progress& progress) {
    QStringList targetNames, sourceNames;
    for (const Column& c : source.columns) {
        const int t = target.find(c.name);
        if (t < 0)
            throw CopyError(QStringLiteral("%1的表 %2 没有列 %3，复制没有进行（两边的数据库结构不同）。")
                                .arg(where(to), target.name, c.name));
        sourceNames << data::quotedName(c.name);
        targetNames << data::quotedName(target.columns[t].name);
    }
    const int width = int(sourceNames.size());
    // One "(?,?,…)" group with a placeholder per column. For example, width 3 gives "(?,?,?)".
    const QString row =
        QLatin1Char('(') + QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    // Ids are copied as they are, also into columns the server would number itself.
    const QString head =
        QStringLiteral("insert into %1 (%2)%3 values ")
            .arg(data::quotedName(target.name), targetNames.join(QLatin1Char(',')),
                 data::isServer(to) ? QStringLiteral(" overriding system value") : QString());
    // Each statement is appended to held, whose list nodes never move, so the returned reference
    // stays valid as more are added. The statements also outlive this function until the
    // transaction ends.
    auto prepared = [&](int rows) -> QSqlQuery& {
        QSqlQuery& q = held.emplace_back(to);
        if (!q.prepare(head + QStringList(rows, row).join(QLatin1Char(','))))
            throw CopyError(QStringLiteral("写入%1的表 %2 时出错，复制没有进行。\n%3")
                                .arg(where(to), target.name, q.lastError().text()));
        return q;
    };
    QSqlQuery& full = prepared(kRowsPerInsert);

    QSqlQuery read = run(from, QStringLiteral("select %1 from %2")
                                   .arg(sourceNames.join(QLatin1Char(',')), data::quotedName(source.name)));
    QVariantList pending;
    qint64 copied = 0;
    // Values are bound by position, and pending holds width values per row. Binding the full
    // statement again overwrites the values of its previous batch.
    auto flush = [&](QSqlQuery& q) {
        for (int i = 0; i < pending.size(); ++i) q.bindValue(i, pending[i]);
        if (!q.exec())
            throw CopyError(QStringLiteral("写入%1的表 %2 时出错，复制没有进行。\n%3")
                                .arg(where(to), target.name, q.lastError().text()));
        copied += pending.size() / width;
        pending.clear();
        if (progress) progress(target.name, copied);
    };
    while (read.next()) {
        for (int i = 0; i < width; ++i) pending << read.value(i);
        // For example, 450 rows run the full statement twice, and a statement of exactly 50 rows
        // takes the rest.
        if (pending.size() == kRowsPerInsert * width) flush(full);
    }
    // A read that fails ends next() the same way as the end of the rows, so its error has to be
    // checked after the loop.
    if (read.lastError().isValid())
        throw CopyError(QStringLiteral("读取%1的表 %2 时出错，复制没有进行。\n%3")
                            .arg(where(from), source.name, read.lastError().text()));
    // An empty table executes no insert and never calls progress.
    if (!pending.isEmpty()) {
        QSqlQuery& rest = prepared(int(pending.size() / width));
        flush(rest);
    }
}

// The server numbers new rows from a sequence per key (<table>_<column>_seq), which the copied ids did
// not advance: each is set past the greatest id of its table.
void setSequences(const QSqlDatabase& db, const QList<Table>& tables) {
    QSet<QString> sequences;
    QSqlQuery q = run(db, QStringLiteral("select sequence_name from information_schema.sequences\n"
                                         "where sequence_schema = current_schema()"));
    while (q.next()) sequences.insert(q.value(0).toString());
    for (const Table& table : tables)
        for (const Column& column : table.columns) {
            // Sequence names are compared in lower case, as the server reports them for unquoted
            // names.
            const QString sequence = QStringLiteral("%1_%2_seq").arg(table.name, column.name).toLower();
            if (!sequences.contains(sequence)) continue;
            // With false as the last argument, the next id the sequence hands out is the value
            // set. A table whose greatest id is 41 therefore next gets 42, and an empty table gets
            // 1. The sequence name is bound in quoted form for the server to resolve.
            run(db,
                QStringLiteral("select setval(?, coalesce(max(%1), 0) + 1, false) from %2")
                    .arg(data::quotedName(column.name), data::quotedName(table.name)),
                {data::quotedName(sequence)});
        }
}

// Turns a failure to read the version into CopyError, with this database named in the message.
int versionOf(const QSqlDatabase& db) {
    try {
        return data::schemaVersion(db);
    } catch (const data::DbError& e) {
        throw CopyError(QStringLiteral("读不出%1的数据库版本，复制没有进行。\n%2").arg(where(db), e.text()));
    }
}

void begin(const QSqlDatabase& db) {
    // transaction() cannot be called on a const handle. The copy refers to the same connection, so
    // the transaction applies to it.
    if (!QSqlDatabase(db).transaction())
        throw CopyError(
            QStringLiteral("%1无法开始写入，复制没有进行。\n%2").arg(where(db), db.lastError().text()));
}

}  // namespace

namespace {

QList<TableCheck> copyWithin(const QSqlDatabase& from, const QSqlDatabase& to, const Progress& progress) {
    // Nothing is read or written unless both sides have the same schema version.
    const int sourceVersion = versionOf(from), targetVersion = versionOf(to);
    if (sourceVersion != targetVersion)
        throw CopyError(QStringLiteral("两边的数据库版本不同（%1 是第 %2 版，%3 是第 %4 版），复制没有进行。")
                            .arg(where(from))
                            .arg(sourceVersion)
                            .arg(where(to))
                            .arg(targetVersion));
    const QList<Table> sources = tablesOf(from), targets = tablesOf(to);
    // Every target table has to be empty, so the copied ids cannot collide and the later counts
    // compare like with like.
    for (const Table& t : targets) {
        const qint64 rows = rowCount(to, t.name);
        if (rows > 0)
            throw CopyError(QStringLiteral("%1不是空的（表 %2 已有 %3 行记录），复制没有进行。\n"
                                           "请复制到一个新建的空数据库。")
                                .arg(where(to), t.name)
                                .arg(rows));
    }
    QList<QPair<const Table*, const Table*>> pairs;
    // Tables the target has beyond the source's are allowed and stay empty.
    for (const Table& s : sources) {
        const Table* t = findTable(targets, s.name);
        if (!t)
            throw CopyError(
                QStringLiteral("%1没有表 %2，复制没有进行（两边的数据库结构不同）。").arg(where(to), s.name));
        pairs.append(qMakePair(&s, t));
    }

    QSqlDatabase target(to);
    // held is declared after target, so the prepared statements are destroyed only after commit or
    // rollback has run.
    Held held;
    begin(target);
    try {
        // Tables are copied in the order of the source list, which is sorted by name.
        for (const auto& [source, table] : pairs) copyTable(held, from, *source, to, *table, progress);
        if (data::isServer(to)) setSequences(to, targets);

        QList<TableCheck> checks;
        for (const auto& [source, table] : pairs) {
            QStringList sourceNumeric, targetNumeric;
            for (const Column& c : source->columns) {
                // t cannot be -1 here, because copyTable already refused any source column the
                // target lacks.
                const int t = table->find(c.name);
                if (c.numeric && table->columns[t].numeric) {
                    sourceNumeric << c.name;
                    targetNumeric << table->columns[t].name;
                }
            }
            // Both name lists were built in the same order, so the sums compare index by index.
            const TableCheck was = measure(from, source->name, sourceNumeric);
            const TableCheck is = measure(to, table->name, targetNumeric);
            if (was.rows != is.rows)
                throw CopyError(QStringLiteral("核对不符：表 %1 原有 %2 行，复制后是 %3 行。复制没有进行。")
                                    .arg(source->name)
                                    .arg(was.rows)
                                    .arg(is.rows));
            for (int i = 0; i < was.sums.size(); ++i)
                if (!sameSum(was.sums[i].sum, is.sums[i].sum))
                    throw CopyError(
                        QStringLiteral("核对不符：表 %1 的列 %2 原来合计 %3，复制后合计 %4。复制没有进行。")
                            .arg(source->name, was.sums[i].column)
                            .arg(was.sums[i].sum, 0, 'g', 17)
                            .arg(is.sums[i].sum, 0, 'g', 17));
            // The returned checks hold the source's figures, which the target has just matched.
            checks.append(was);
        }
        if (!target.commit())
            throw CopyError(QStringLiteral("%1无法保存复制的数据，复制没有进行。\n%2")
                                .arg(where(to), target.lastError().text()));
        return checks;
    } catch (...) {
        // Any failure, CopyError or other, rolls back everything written, then passes the error
        // on.
        target.rollback();
        throw;
    }
}

}  // namespace

QList<TableCheck> copyDatabase(const QSqlDatabase& from, const QSqlDatabase& to, const Progress& progress) {
    // The source is read in one transaction: what another workstation writes meanwhile is neither half
    // in the copy nor a false difference in the check.
    QSqlDatabase source(from);
    if (!source.transaction())
        throw CopyError(
            QStringLiteral("%1无法开始读取，复制没有进行。\n%2").arg(where(from), source.lastError().text()));
    try {
        if (data::isServer(from)) {
            QSqlQuery snapshot(from);  // not a statement the server prepares
            // Setting the isolation level has to come before the first query of the transaction.
            if (!snapshot.exec(QStringLiteral("set transaction isolation level repeatable read, read only")))
                throw CopyError(QStringLiteral("%1无法开始读取，复制没有进行。\n%2")
                                    .arg(where(from), snapshot.lastError().text()));
        }
        QList<TableCheck> checks = copyWithin(from, to, progress);
        source.rollback();  // nothing was written there
        return checks;
    } catch (...) {
        source.rollback();
        throw;
    }
}

namespace {

// A connection opened for the copy, closed and forgotten when the copy ends.
class Connection {
  public:
    // Owns the name of one Qt connection, and db is the handle opened under it.
    explicit Connection(QString name) : name_(std::move(name)) {}
    ~Connection() {
        db.close();
        // The handle is released before removeDatabase, because Qt warns about a connection that a
        // QSqlDatabase still refers to.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    const QString& name() const { return name_; }
    QSqlDatabase db;

  private:
    QString name_;
};

// Turns a DbError from opening into CopyError, adding that no copy took place.
template <typename Open>
void open(Connection& c, Open&& how) {
    try {
        c.db = how();
    } catch (const data::DbError& e) {
        throw CopyError(e.text() + QStringLiteral("\n复制没有进行。"));
    }
}

}  // namespace

// The file has to exist as a regular file. The server database is opened, or created when it does
// not exist yet.
QList<TableCheck> copyFileToServer(const QString& file, const data::ServerSettings& server,
                                   const Progress& progress) {
    if (!QFileInfo(file).isFile())
        throw CopyError(QStringLiteral("找不到数据库文件 %1，复制没有进行。").arg(file));
    Connection source(QStringLiteral("dbcopy-source"));
    open(source, [&] { return data::openDatabase(file, source.name()); });
    // Declared after source, so the target connection is closed and removed first.
    Connection target(QStringLiteral("dbcopy-target"));
    open(target, [&] { return data::openOrCreateServerDatabase(server, target.name()); });
    return copyDatabase(source.db, target.db, progress);
}

QList<TableCheck> copyServerToFile(const data::ServerSettings& server, const QString& file,
                                   const Progress& progress) {
    Connection source(QStringLiteral("dbcopy-source"));
    open(source, [&] { return data::openServerDatabase(server, source.name()); });
    // Taken before the file is opened, because opening may create it and the cleanup below needs
    // to know which case it was.
    const bool exists = QFileInfo::exists(file);
    QList<TableCheck> checks;
    {
        // The inner block closes and removes the target connection before the checks are returned.
        Connection target(QStringLiteral("dbcopy-target"));
        open(target, [&] {
            return exists ? data::openDatabase(file, target.name())
                          : data::createDatabase(file, target.name());
        });
        try {
            checks = copyDatabase(source.db, target.db, progress);
        } catch (const CopyError&) {
            // The file is closed before it is removed. Only a file this copy created is deleted,
            // and only on CopyError.
            target.db.close();
            if (!exists) QFile::remove(file);  // a file of ours, made for this copy and left empty
            throw;
        }
    }
    return checks;
}

}  // namespace dbcopy
