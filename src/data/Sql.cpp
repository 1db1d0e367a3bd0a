/*
 * Runs the program's statements on a SQLite file or a PostgreSQL server and words their refusals
 * for the user. exec is the common path: it translates the text with statementText, renames the
 * placeholders to ASCII, then prepares, binds and runs them as one step handed to runWaiting;
 * scalar and rows read its result. On the file, scanColumns skips Qt and steps a raw sqlite3
 * statement from prepareBound, while on a server it reads through exec. execRaw and commit drive
 * transactions, and every refusal ends in describeDatabaseError, which picks the first row of
 * kRefusalTexts that fits the code and the database's text.
 */
#include "data/Sql.h"

#include "data/BusyWait.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Dialect.h"

#include <algorithm>

#include <sqlite3.h>
#include <QDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

namespace data {

namespace {

DbError refusal(const QSqlDatabase& db, const QSqlError& e) {
    return databaseRefusal(db, e);
}

// The text comes from sqlite3_errmsg on the same handle, so this has to be called before anything
// else runs on that connection.
DbError refusal(const QSqlDatabase& db, sqlite3* handle, int rc) {
    return databaseError(db, rc, QString::fromUtf8(sqlite3_errmsg(handle)));
}

void requireOpen(const QSqlDatabase& db) {
    if (!db.isOpen()) throw DbError(notOpenText(db));
}

// Runs the text exactly as given, without statementText; execRaw translates before calling it, and
// BEGIN, COMMIT and the lock statement need no translation.
void runRaw(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) throw refusal(db, q.lastError());
}

// Qt recognises only ASCII placeholder names, so ":客户名称" is renamed to ":p0" before preparing;
// the statement's own names stay what the callers bind.
QString withAsciiPlaceholders(QString text, const QVariantMap& params, QList<QVariant>& values) {
    // Keys may be given with or without the leading ':', and both forms are matched here as the
    // bare name.
    QStringList names;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        names << (it.key().startsWith(QLatin1Char(':')) ? it.key().mid(1) : it.key());
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : names) {
        // The lookahead stops ":id" from matching the start of ":id2"; Unicode properties let \w
        // cover Chinese characters.
        const QRegularExpression re(QStringLiteral(":%1(?![\\w])").arg(QRegularExpression::escape(name)),
                                    QRegularExpression::UseUnicodePropertiesOption);
        // The alias number is the count of values so far, and a name the text lacks is skipped
        // before anything is appended. Alias i and values[i] therefore stay paired for the binding
        // loop in exec. Example: {"名称": "x", ":a": 1} sorted longest first gives ":名称" → ":qp0x"
        // with values[0] = "x", then ":a" → ":qp1x" with values[1] = 1.
        const QString alias = QStringLiteral(":qp%1x").arg(values.size());
        if (!text.contains(re)) continue;
        text.replace(re, alias);
        // Each occurrence of a name takes the same alias, so the value is bound once.
        values << params.value(name, params.value(QLatin1Char(':') + name));
    }
    return text;
}
}  // namespace

QSqlQuery exec(const QSqlDatabase& db, const Statement& st) {
    requireOpen(db);
    QSqlQuery q(db);
    // Rows can only be read forward, once each; scalar, rows and scanColumns all read that way.
    q.setForwardOnly(true);
    QList<QVariant> values;
    const QString text = withAsciiPlaceholders(statementText(db, st.text()), st.params, values);
    runWaiting(db, [&] {
        if (!q.prepare(text)) throw refusal(db, q.lastError());
        for (int i = 0; i < values.size(); ++i) q.bindValue(QStringLiteral(":qp%1x").arg(i), values[i]);
        if (!q.exec()) throw refusal(db, q.lastError());
    });
    return q;
}

QVariant scalar(const QSqlDatabase& db, const Statement& st) {
    QSqlQuery q = exec(db, st);
    // Null both when there is no row and when the first column is NULL.
    return q.next() ? q.value(0) : QVariant();
}

QList<QVariantMap> rows(const QSqlDatabase& db, const Statement& st) {
    QSqlQuery q = exec(db, st);
    QList<QVariantMap> out;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap row;
        // Columns with the same name share one key, and the later one wins.
        for (int i = 0; i < r.count(); ++i) row.insert(r.fieldName(i), r.value(i));
        out << row;
    }
    return out;
}

// Binds each named parameter by looking up its name without its first character (':', '@' or '$')
// in params, bare or with ':'. '?' parameters have no name and are left unbound. The caller owns
// the returned statement and must finalize it.
sqlite3_stmt* prepareBound(const QSqlDatabase& db, sqlite3* h, const QString& text,
                           const QVariantMap& params) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = text.toUtf8();
    if (const int rc = sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &stmt, nullptr);
        rc != SQLITE_OK)
        throw refusal(db, h, rc);
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        // Positional '?' parameters have no name and are skipped.
        if (!name) continue;
        const QString key = QString::fromUtf8(name + 1);
        const QVariant v = params.value(key, params.value(QLatin1Char(':') + key));
        int rc = SQLITE_OK;
        // Null binds NULL, double or float binds a double, other numbers and bools bind an int64,
        // and anything else binds as UTF-8 text.
        if (v.isNull())
            rc = sqlite3_bind_null(stmt, i);
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            rc = sqlite3_bind_double(stmt, i, v.toDouble());
        else if (isNumberValue(v) || v.typeId() == QMetaType::Bool)
            rc = sqlite3_bind_int64(stmt, i, v.toLongLong());
        else {
            const QByteArray value = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, because value is destroyed at the end
            // of this block.
            rc = sqlite3_bind_text(stmt, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            // Finalized here because the caller never receives the statement once this throws.
            sqlite3_finalize(stmt);
            throw refusal(db, h, rc);
        }
    }
    return stmt;
}

namespace {
void scanOnce(const QSqlDatabase& db, const Statement& st, const QStringList& columns,
              const std::function<bool(const QVariant* values)>& onRow) {
    // For a SQLite connection the driver's handle holds a sqlite3*, which is taken out of its
    // QVariant.
    sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().data());
    sqlite3_stmt* stmt = prepareBound(db, handle, st.text(), st.params);
    // Finalizes the statement on every exit, including a DbError thrown here or by onRow.
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    QList<int> index;
    for (const QString& c : columns) {
        int found = -1;
        // Column names match without regard to case, and the first match wins; a missing column
        // throws before any row is stepped.
        for (int i = 0; i < sqlite3_column_count(stmt) && found < 0; ++i)
            if (QString::fromUtf8(sqlite3_column_name(stmt, i)).compare(c, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0) throw DbError(QStringLiteral("查询结果中没有字段 %1").arg(c));
        index << found;
    }
    // One buffer is reused for every row: the pointer onRow receives holds the current row only
    // until the next step.
    QVector<QVariant> values(columns.size());
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) return;
        if (rc != SQLITE_ROW) throw refusal(db, handle, rc);
        for (int k = 0; k < index.size(); ++k) {
            const int i = index[k];
            switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    values[k] = qlonglong(sqlite3_column_int64(stmt, i));
                    break;
                case SQLITE_FLOAT:
                    values[k] = sqlite3_column_double(stmt, i);
                    break;
                case SQLITE_NULL:
                    values[k] = QVariant();
                    break;
                case SQLITE_BLOB:
                    // Copied, because SQLite's pointer holds only until the next step.
                    values[k] = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                           sqlite3_column_bytes(stmt, i));
                    break;
                default:
                    values[k] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                                  sqlite3_column_bytes(stmt, i));
            }
        }
        // onRow returning false ends the scan early without an error.
        if (!onRow(values.constData())) return;
    }
}
}  // namespace

void scanColumns(const QSqlDatabase& db, const Statement& st, const QStringList& columns,
                 const std::function<bool(const QVariant* values)>& onRow) {
    requireOpen(db);
    if (isServer(db)) {
        QSqlQuery q = exec(db, st);
        const QSqlRecord r = q.record();
        QList<int> index;
        for (const QString& c : columns) {
            // Looked up by name in the result's record; a missing column throws before onRow sees
            // any row.
            const int i = r.indexOf(c);
            if (i < 0) throw DbError(QStringLiteral("查询结果中没有字段 %1").arg(c));
            index << i;
        }
        QVector<QVariant> values(columns.size());
        while (q.next()) {
            for (int k = 0; k < index.size(); ++k) values[k] = q.value(index[k]);
            if (!onRow(values.constData())) return;
        }
        return;
    }
    // Only the first step can wait for another copy: no row has been handed out when it is run again.
    runWaiting(db, [&] { scanOnce(db, st, columns, onRow); });
}

// Embedded quotes are doubled: a"b becomes "a""b".
QString quotedName(const QString& identifier) {
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

void execRaw(const QSqlDatabase& db, const QString& sql) {
    requireOpen(db);
    // Only the exact text BEGIN IMMEDIATE (blanks around it and letter case aside) takes this
    // path; everything else goes through statementText below.
    if (isServer(db) && sql.trimmed().compare(QLatin1String("BEGIN IMMEDIATE"), Qt::CaseInsensitive) == 0) {
        // The server's readers never wait for a writer; the writers queue for one lock, as on the file.
        runRaw(db, QStringLiteral("BEGIN"));
        try {
            runRaw(db, serverWriteLockStatement());
        } catch (const DbError&) {
            // If the lock fails, the transaction just begun is rolled back so none stays open; the
            // result of the rollback is ignored and the original refusal is thrown.
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        return;
    }
    runWaiting(db, [&] { runRaw(db, statementText(db, sql)); });
}

void commit(const QSqlDatabase& db) {
    requireOpen(db);
    // Unlike the other calls, COMMIT passes RetryWhen::TransactionOpen to runWaiting.
    runWaiting(
        db, [&] { runRaw(db, QStringLiteral("COMMIT")); }, RetryWhen::TransactionOpen);
}

// --- the user's words for SQLite's refusals ----------------------------------------------------------

namespace {

// One row per refusal the user can meet: SQLite's result code, and where one code covers refusals that
// need different words, a pattern of SQLite's text (its first group is %2 of the message). %1 is the file.
struct RefusalText {
    int code;
    const char* pattern;
    const char* message;
};

// Rows are searched in order and the first whose code and pattern fit wins. The last
// SQLITE_CONSTRAINT row has no pattern, so it catches every constraint text the rows above it
// miss.
const RefusalText kRefusalTexts[] = {
    {SQLITE_BUSY, nullptr,
     "其他电脑正在使用数据库文件 %1，等了很久仍未空出，这次操作没有完成。\n"
     "请稍后再试；如果一直这样，请关闭其他电脑上的本程序后再试。"},
    {SQLITE_LOCKED, nullptr, "数据库文件 %1 正被占用，这次操作没有完成。\n请稍后再试。"},
    {SQLITE_NOTADB, nullptr,
     "文件 %1 不是本程序的数据库，或者已经损坏。\n"
     "请用备份的 trfp.mdb 替换它，或换回本程序附带的数据库文件。"},
    {SQLITE_CORRUPT, nullptr,
     "数据库文件 %1 已经损坏，资料可能读不出也存不进。\n"
     "请退出程序，用最近备份的 trfp.mdb 替换它后再启动。"},
    {SQLITE_CANTOPEN, nullptr,
     "无法打开数据库文件 %1。\n"
     "请确认文件还在，它所在的文件夹（或网络共享）可以访问，并且有读写的权限。"},
    {SQLITE_FULL, nullptr, "数据库文件 %1 所在的磁盘已满，资料没有保存。\n请腾出磁盘空间后再试。"},
    {SQLITE_READONLY, nullptr,
     "数据库文件 %1 不能写入，资料没有保存。\n请检查文件和它所在文件夹的写入权限。"},
    {SQLITE_IOERR, nullptr, "读写数据库文件 %1 时出错，这次操作没有完成。\n请检查磁盘或网络连接后再试。"},
    {SQLITE_PERM, nullptr, "没有使用数据库文件 %1 的权限。\n请检查文件的权限。"},
    {SQLITE_NOMEM, nullptr, "内存不足，这次操作没有完成。\n请关闭一些其他程序后再试。"},
    {SQLITE_TOOBIG, nullptr, "要保存的内容太大，没有保存。"},
    {SQLITE_INTERRUPT, nullptr, "操作被中断，没有完成。"},
    {SQLITE_MISMATCH, nullptr, "要保存的值类型不对，资料没有保存。"},
    {SQLITE_ERROR, "^table \"?([^\" ]+)\"? already exists",
     "数据库文件 %1 中已经有名为 %2 的表，它的结构与本程序不符，没有做任何改动。\n"
     "请换回本程序附带的数据库文件。"},
    {SQLITE_ERROR, "^no such table: (\\S+)",
     "数据库文件 %1 中没有表 %2，它的结构与本程序不符。\n请换回本程序附带的数据库文件。"},
    {SQLITE_ERROR, "^no such column: (\\S+)",
     "数据库文件 %1 中没有字段 %2，它的结构与本程序不符。\n请换回本程序附带的数据库文件。"},
    {SQLITE_CONSTRAINT, "^UNIQUE constraint failed: (.+)$",
     "数据库文件 %1 中已经有相同的 %2，不能重复，资料没有保存。"},
    {SQLITE_CONSTRAINT, "^NOT NULL constraint failed: (.+)$", "%2 不能为空，资料没有保存。"},
    // The same refusals in a PostgreSQL server's words.
    {SQLITE_ERROR, "^relation \"([^\"]+)\" already exists",
     "数据库文件 %1 中已经有名为 %2 的表，它的结构与本程序不符，没有做任何改动。\n"
     "请换回本程序附带的数据库文件。"},
    {SQLITE_ERROR, "^relation \"([^\"]+)\" does not exist",
     "数据库文件 %1 中没有表 %2，它的结构与本程序不符。\n请换回本程序附带的数据库文件。"},
    {SQLITE_ERROR, "^column \"?([^\" ]+)\"? (?:of relation \"[^\"]+\" )?does not exist",
     "数据库文件 %1 中没有字段 %2，它的结构与本程序不符。\n请换回本程序附带的数据库文件。"},
    {SQLITE_CONSTRAINT,
     "^duplicate key value violates unique constraint[^\n]*\n(?:DETAIL:\\s*)?Key \\(\"?([^)\"]+)\"?\\)",
     "数据库文件 %1 中已经有相同的 %2，不能重复，资料没有保存。"},
    {SQLITE_CONSTRAINT, "^null value in column \"([^\"]+)\"", "%2 不能为空，资料没有保存。"},
    {SQLITE_CONSTRAINT, nullptr, "要保存的资料不符合数据库的规定，没有保存。"},
};

// SQLite's canonical words for a code, so that a text without its code (Qt gives none for some
// failures) still finds its row.
int codeOfText(const QString& text) {
    // The whole text must equal SQLite's words for a code, case aside. For example "database is
    // locked" finds SQLITE_BUSY; any other text gives 0.
    for (const RefusalText& r : kRefusalTexts)
        if (text.compare(QString::fromUtf8(sqlite3_errstr(r.code)), Qt::CaseInsensitive) == 0) return r.code;
    return 0;
}

}  // namespace

QString describeDatabaseError(int code, const QString& databaseText, const QString& file) {
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE (2067) & 0xff
    // gives 19, SQLITE_CONSTRAINT. A code of 0 or below falls back to the text.
    const int primary = code > 0 ? (code & 0xff) : codeOfText(databaseText.trimmed());
    const QString shown = file.isEmpty() ? QStringLiteral("（未命名）") : file;
    // With no text of its own, SQLite's standard words for the code stand in, so the constraint
    // check and the patterns still have text to look at.
    const QString words =
        databaseText.isEmpty() && primary ? QString::fromUtf8(sqlite3_errstr(primary)) : databaseText;
    // A trigger of the schema refuses in the program's own words (RAISE): they stand as they are.
    if (primary == SQLITE_CONSTRAINT && !words.isEmpty() &&
        !words.contains(QLatin1String("constraint failed"), Qt::CaseInsensitive) &&
        !words.contains(QLatin1String("violates"), Qt::CaseInsensitive))
        return words;
    // Kept when no row fits, for example for a code of 0 whose text matches no canonical words.
    QString message = QStringLiteral("数据库文件 %1 拒绝了这次操作。").arg(shown);
    for (const RefusalText& r : kRefusalTexts) {
        if (r.code != primary) continue;
        QString detail;
        if (r.pattern) {
            const QRegularExpression re(QString::fromUtf8(r.pattern));
            const QRegularExpressionMatch m = re.match(words.trimmed());
            // A row whose pattern does not match passes to the next row with the same code. For
            // "no such column: 金额" the two SQLITE_ERROR rows above it fail, the third matches, and
            // %2 becomes 金额.
            if (!m.hasMatch()) continue;
            detail = m.captured(1);
        }
        // %1 and %2 in one pass: a message may have either, and a path may hold a "%".
        message.clear();
        const QString form = QString::fromUtf8(r.message);
        for (qsizetype i = 0; i < form.size(); ++i) {
            if (form[i] == QLatin1Char('%') && i + 1 < form.size() &&
                (form[i + 1] == QLatin1Char('1') || form[i + 1] == QLatin1Char('2'))) {
                message += form[++i] == QLatin1Char('1') ? shown : detail;
            } else {
                message += form[i];
            }
        }
        break;
    }
    // The database's own words always follow, so details the table does not cover still reach the
    // user.
    return words.isEmpty() ? message : message + QStringLiteral("\n数据库的提示：") + words;
}

DbError databaseRefusal(const QSqlDatabase& db, const QSqlError& e) {
    // Qt's general text is the fallback when the driver gives no database text.
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    // On the file the native code is SQLite's number; text that is not a number gives 0, and the
    // message is then found from the text.
    if (!isServer(db)) return databaseError(db, e.nativeErrorCode().toInt(), text);
    const QString state = e.nativeErrorCode();
    const QString said = serverErrorText(text);
    // A trigger's RAISE is the program's own words.
    if (state == QLatin1String("P0001"))
        return DbError(said.section(QLatin1Char('\n'), 0, 0), SQLITE_CONSTRAINT, said);
    // The connection itself is gone (the server stopped, the network broke, an administrator ended it).
    static const QRegularExpression lost(
        QStringLiteral("server closed the connection|no connection to the server|"
                       "terminating connection|connection to server .* lost"));
    // SQLSTATE classes 08 and 57P mean the connection is gone. With no state at all, the message
    // text decides; such a refusal is reported as SQLITE_IOERR.
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")) ||
        (state.isEmpty() && lost.match(said).hasMatch())) {
        QString words = QStringLiteral(
                            "与数据库服务器的连接断开了（%1），这次操作没有完成。\n"
                            "请确认服务器已经开启、网络可以连通；如果一直这样，请退出程序后重新启动。")
                            .arg(databaseFile(db));
        if (!said.isEmpty()) words += QStringLiteral("\n数据库的提示：") + said;
        return DbError(words, SQLITE_IOERR, said);
    }
    // An unknown non-empty SQLSTATE gives SQLITE_ERROR and an empty one gives 0, which leaves the
    // choice to codeOfText.
    const int code = sqliteCodeOfServerState(state);
    return DbError(describeDatabaseError(code, said, databaseFile(db)), code, said);
}

DbError databaseError(const QSqlDatabase& db, int code, const QString& databaseText) {
    return DbError(describeDatabaseError(code, databaseText, databaseFile(db)), code, databaseText);
}

QString databaseFile(const QSqlDatabase& db) {
    // For example "trfp（服务器 localhost:5432）" when host and port are unset.
    if (isServer(db))
        return QStringLiteral("%1（服务器 %2:%3）")
            .arg(db.databaseName(), db.hostName().isEmpty() ? QStringLiteral("localhost") : db.hostName())
            .arg(db.port() > 0 ? db.port() : 5432);
    QString name = db.databaseName();
    // A "file:" URI name is turned into a local path first.
    if (name.startsWith(QLatin1String("file:"))) name = QUrl(name).toLocalFile();
    return name.isEmpty() ? name : QDir::toNativeSeparators(name);
}

QString notOpenText(const QSqlDatabase& db) {
    // An open failure recorded for this connection name comes first; otherwise the text names the
    // file, or the default trfp.mdb when there is none.
    const QString why = openFailure(db.connectionName());
    if (!why.isEmpty()) return QStringLiteral("数据库没有打开，无法进行这个操作。\n") + why;
    const QString file = databaseFile(db);
    if (!file.isEmpty())
        return QStringLiteral(
                   "数据库文件 %1 没有打开，无法进行这个操作。\n请退出程序，确认文件可以使用后再启动。")
            .arg(file);
    return QStringLiteral(
        "数据库没有打开，无法进行这个操作。\n"
        "请退出程序，确认程序文件夹中的 trfp.mdb 可以使用后再启动。");
}

}  // namespace data
