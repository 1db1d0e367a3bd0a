#include "data/Dialect.h"

#include "data/Database.h"
#include "data/DateText.h"
#include "data/DbError.h"
#include "data/Environment.h"
#include "data/Sql.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlRecord>

namespace data {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Where the text in quotes that opens at i closes: the index of its closing quote (a doubled quote
// stays inside), or the text's size when it is not closed.
qsizetype closingQuote(const QString& text, qsizetype i) {
    const QChar q = text[i];
    qsizetype j = text.indexOf(q, i + 1);
    while (j >= 0 && j + 1 < text.size() && text[j + 1] == q) j = text.indexOf(q, j + 2);
    return j < 0 ? text.size() : j;
}

// Whether a "--" comment opens at i.
bool commentAt(const QString& text, qsizetype i) {
    return text[i] == QLatin1Char('-') && i + 1 < text.size() && text[i + 1] == QLatin1Char('-');
}

// Where the "--" comment that opens at i ends: at its line break, which is not part of it.
qsizetype commentEnd(const QString& text, qsizetype i) {
    const qsizetype j = text.indexOf(QLatin1Char('\n'), i);
    return j < 0 ? text.size() : j;
}

// SQLite's GLOB pattern as an anchored POSIX regular expression (the server's ~).
QString globToRegex(const QString& glob) {
    QString out = QStringLiteral("^");
    for (qsizetype i = 0; i < glob.size(); ++i) {
        const QChar c = glob[i];
        if (c == QLatin1Char('*')) {
            out += QStringLiteral(".*");
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('.');
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = glob.indexOf(QLatin1Char(']'), i + 2);
            if (end < 0) {
                out += QStringLiteral("\\[");
                continue;
            }
            out += glob.mid(i, end - i + 1);
            i = end;
        } else if (QStringLiteral("\\.^$+(){}|").contains(c)) {
            out += QLatin1Char('\\') + c;
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('$');
}

// Whether a "+" written after `before` stands for a sign (after an operator, a bracket, a comma or a
// keyword) rather than for an addition.
bool isUnaryPosition(const QString& before) {
    qsizetype i = before.size() - 1;
    while (i >= 0 && before[i].isSpace()) --i;
    if (i < 0) return true;
    if (QStringLiteral("(,=<>+-*/").contains(before[i])) return true;
    if (!isWordChar(before[i])) return false;
    qsizetype j = i;
    while (j >= 0 && isWordChar(before[j])) --j;
    static const QStringList keywords{"select", "where", "and",    "or",     "not", "by", "on",   "when",
                                      "then",   "else",  "having", "return", "is",  "in", "like", "ilike"};
    return keywords.contains(before.mid(j + 1, i - j).toLower());
}

QString literal(const QString& text) {
    return QStringLiteral("CAST('%1' AS text)")
        .arg(QString(text).replace(QLatin1Char('\''), QStringLiteral("''")));
}

// SQLite gives the groups of a GROUP BY in the order of their keys, and the program's reports show
// them so; a server gives them in any order. A statement grouped at its outer level without an ORDER BY
// of its own is ordered by its groups' keys.
QString withGroupOrder(const QString& text) {
    qsizetype groupAt = -1, keysFrom = -1, keysTo = -1;
    int depth = 0;
    bool ordered = false;
    const qsizetype n = text.size();
    const auto wordAt = [&](qsizetype i, const char* w) {
        const QLatin1String word(w);
        if (i + word.size() > n || text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        return (i == 0 || !isWordChar(text[i - 1])) &&
               (i + word.size() >= n || !isWordChar(text[i + word.size()]));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            i = closingQuote(text, i);
            continue;
        }
        if (commentAt(text, i)) {
            i = commentEnd(text, i);
            continue;
        }
        if (c == QLatin1Char('(')) ++depth;
        if (c == QLatin1Char(')')) --depth;
        if (depth != 0) continue;
        if (wordAt(i, "group") && groupAt < 0) {
            static const QRegularExpression by(QStringLiteral("^group\\s+by\\s"),
                                               QRegularExpression::CaseInsensitiveOption);
            const auto m = by.match(text.mid(i, 64));
            if (m.hasMatch()) {
                groupAt = i;
                keysFrom = i + m.capturedLength();
            }
        } else if (groupAt >= 0 && keysTo < 0 &&
                   (wordAt(i, "having") || wordAt(i, "order") || wordAt(i, "limit") || wordAt(i, "union"))) {
            keysTo = i;
        }
        if (wordAt(i, "order")) ordered = true;
    }
    if (groupAt < 0 || ordered || (keysTo >= 0 && !wordAt(keysTo, "having"))) return text;
    const QString keys = text.mid(keysFrom, (keysTo < 0 ? n : keysTo) - keysFrom).trimmed();
    if (keys.isEmpty()) return text;
    QString out = text;
    while (out.endsWith(QLatin1Char(';')) || (!out.isEmpty() && out.back().isSpace())) out.chop(1);
    return out + QStringLiteral("\nORDER BY ") + keys;
}

// SQLite sorts an empty value (NULL) below every other: first going up, last going down; a server
// sorts it above. Each key of an ORDER BY that does not say where its empty values go is given the
// file's place for them.
QString withFileNullOrder(const QString& text) {
    struct Order {
        explicit Order(int d) : depth(d) {}
        int depth;
        qsizetype keyEnd = -1;  // in the output, after the key's last token
        QString lastWord;       // the key's last word at its own depth
        bool placed = false;    // the key says NULLS FIRST or LAST itself
    };
    QList<Order> orders;
    QString out;
    out.reserve(text.size() + 32);
    int depth = 0;
    QString previousWord;
    const auto endKey = [&](Order& o) {
        if (o.keyEnd >= 0 && !o.placed)
            out.insert(o.keyEnd, o.lastWord == QLatin1String("desc") ? QStringLiteral(" NULLS LAST")
                                                                     : QStringLiteral(" NULLS FIRST"));
        o = Order(o.depth);
    };
    const auto token = [&](const QString& t, const QString& word) {
        out += t;
        if (!orders.isEmpty() && orders.last().depth == depth) {
            orders.last().keyEnd = out.size();
            orders.last().lastWord = word;
            if (word == QLatin1String("nulls")) orders.last().placed = true;
        }
    };
    static const QStringList clauseEnds{"limit",     "offset", "union", "except",
                                        "intersect", "window", "fetch", "for"};
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = qMin(closingQuote(text, i) + 1, n);
            token(text.mid(i, end - i), QString());
            previousWord.clear();
            i = end;
            continue;
        }
        if (commentAt(text, i)) {
            const qsizetype end = commentEnd(text, i);
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        if (c.isSpace()) {
            out += c;
            ++i;
            continue;
        }
        if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(text[j])) ++j;
            const QString word = text.mid(i, j - i);
            const QString lower = word.toLower();
            if (!orders.isEmpty() && orders.last().depth == depth && clauseEnds.contains(lower)) {
                endKey(orders.last());
                orders.removeLast();
            }
            if (lower == QLatin1String("by") && previousWord == QLatin1String("order")) {
                out += word;
                orders.append(Order(depth));
            } else {
                token(word, lower);
            }
            previousWord = lower;
            i = j;
            continue;
        }
        previousWord.clear();
        if (c == QLatin1Char(')') || c == QLatin1Char(';') || c == QLatin1Char(',')) {
            if (!orders.isEmpty() && orders.last().depth == depth) {
                endKey(orders.last());
                if (c != QLatin1Char(',')) orders.removeLast();
            }
            if (c == QLatin1Char(')')) {
                --depth;
                token(c, QString());
            } else {
                out += c;
            }
            ++i;
            continue;
        }
        token(c, QString());
        if (c == QLatin1Char('(')) ++depth;
        ++i;
    }
    while (!orders.isEmpty()) {
        endKey(orders.last());
        orders.removeLast();
    }
    return out;
}

}  // namespace

QString serverStatementText(const QString& sqliteText, const QDate& today, const QDateTime& now) {
    static const QRegularExpression ftsMatch(
        QStringLiteral("select\\s+rowid\\s+from\\s+shd_fts\\s+where\\s+shd_fts\\s+match\\s+:(\\w+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString text = sqliteText;
    text.replace(ftsMatch,
                 QStringLiteral("select id from shd_search where 文本 ilike trfp_fts_pattern(:\\1)"));

    QString out;
    out.reserve(text.size() + 16);
    bool globPattern = false;  // the next text in quotes is a GLOB pattern
    QString lastWord;          // the previous word outside quotes, lower case
    QList<bool> subqueries;    // per open bracket: it holds a statement after FROM or JOIN
    int named = 0;             // subqueries named so far
    const qsizetype n = text.size();
    auto skipBlanks = [&](qsizetype j) {
        while (j < n && text[j].isSpace()) ++j;
        return j;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype j = closingQuote(text, i);
            const QString inner = text.mid(i + 1, j - i - 1);
            if (globPattern) {
                QString pattern =
                    globToRegex(QString(inner).replace(QStringLiteral("''"), QStringLiteral("'")));
                out += QLatin1Char('\'') + pattern.replace(QLatin1Char('\''), QStringLiteral("''")) +
                       QLatin1Char('\'');
                globPattern = false;
            } else {
                out += text.mid(i, j - i + 1);
            }
            i = j + 1;
            lastWord.clear();
            continue;
        }
        if (c == QLatin1Char('[')) {
            // [name] is a name in SQLite (and Jet), as "name" is.
            const qsizetype j = text.indexOf(QLatin1Char(']'), i + 1);
            if (j > i) {
                QString name = text.mid(i + 1, j - i - 1);
                for (QChar& ch : name)
                    if (ch.unicode() < 128) ch = ch.toLower();
                out += QLatin1Char('"') + name + QLatin1Char('"');
                i = j + 1;
                lastWord.clear();
                continue;
            }
        }
        if (c == QLatin1Char('"')) {
            const qsizetype j = text.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = j < 0 ? n : j + 1;
            QString name = text.mid(i, end - i);
            for (QChar& ch : name)
                if (ch.unicode() < 128) ch = ch.toLower();
            out += name;
            i = end;
            lastWord.clear();
            continue;
        }
        if (commentAt(text, i)) {
            const qsizetype end = commentEnd(text, i);
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && isWordChar(text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(text[j])) ++j;
            out += text.mid(i, j - i);
            i = j;
            lastWord.clear();
            continue;
        }
        if (c == QLatin1Char('+') && isUnaryPosition(out)) {
            // SQLite's "+column" keeps the column's index out of a plan; the server has no unary + on
            // a text, and plans on its own.
            ++i;
            continue;
        }
        if (c == QLatin1Char('(')) {
            // A statement in brackets after FROM or JOIN: the server wants it named.
            static const QRegularExpression select(QStringLiteral("^\\(\\s*select\\b"),
                                                   QRegularExpression::CaseInsensitiveOption);
            subqueries.push_back((lastWord == QLatin1String("from") || lastWord == QLatin1String("join")) &&
                                 select.match(QStringView(text).mid(i, 16)).hasMatch());
        }
        if (c == QLatin1Char(')') && !subqueries.isEmpty()) {
            out += c;
            ++i;
            if (subqueries.takeLast()) {
                const qsizetype next = skipBlanks(i);
                qsizetype end = next;
                while (end < n && isWordChar(text[end])) ++end;
                static const QStringList follows{"",     "where", "order",   "group",  "limit",    "union",
                                                 "left", "inner", "join",    "on",     "having",   "cross",
                                                 "full", "right", "natural", "except", "intersect"};
                if (follows.contains(text.mid(next, end - next).toLower()))
                    out += QStringLiteral(" AS trfp_sub%1").arg(++named);
            }
            lastWord.clear();
            continue;
        }
        if (!isWordChar(c)) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isWordChar(text[j])) ++j;
        const QString word = text.mid(i, j - i);
        const QString lower = word.toLower();
        const qsizetype next = skipBlanks(j);
        const bool call = next < n && text[next] == QLatin1Char('(');
        const bool emptyCall =
            call && skipBlanks(next + 1) < n && text[skipBlanks(next + 1)] == QLatin1Char(')');
        QString put = word;
        qsizetype resume = j;
        if ((lower == QLatin1String("date") || lower == QLatin1String("now")) && emptyCall) {
            put = literal(lower == QLatin1String("date") ? isoDate(today) : isoDateTime(now));
            resume = skipBlanks(next + 1) + 1;
        } else if (lower == QLatin1String("like")) {
            put = QStringLiteral("ilike");
        } else if (lower == QLatin1String("glob")) {
            static const QRegularExpression notBefore(QStringLiteral("\\bnot\\s+$"),
                                                      QRegularExpression::CaseInsensitiveOption);
            const auto m = notBefore.match(out);
            if (m.hasMatch()) {
                out.chop(m.capturedLength());
                put = QStringLiteral("!~");
            } else {
                put = QStringLiteral("~");
            }
            globPattern = true;
        } else if (lower == QLatin1String("trim") && call) {
            put = QStringLiteral("trfp_trim");
        } else if (lower == QLatin1String("json_each") && call) {
            put = QStringLiteral("trfp_json_keys");
        } else if (lower == QLatin1String("char") && call) {
            put = QStringLiteral("chr");
        } else if (lower == QLatin1String("real") && lastWord == QLatin1String("as")) {
            put = QStringLiteral("double precision");
        } else if (lower == QLatin1String("blob") && lastWord == QLatin1String("as")) {
            put = QStringLiteral("bytea");
        } else if (lower == QLatin1String("where") && next < n && text[next] == QLatin1Char('0') &&
                   (next + 1 >= n || !isWordChar(text[next + 1]))) {
            put = word + QStringLiteral(" false");
            resume = next + 1;
        }
        out += put;
        lastWord = lower;
        i = resume;
    }
    return withFileNullOrder(withGroupOrder(out));
}

QString statementText(const QSqlDatabase& db, const QString& sqliteText) {
    if (!isServer(db)) return sqliteText;
    return serverStatementText(sqliteText, data::today(), data::now());
}

QVariant insertedKey(const QSqlDatabase& db, const QSqlQuery& q) {
    if (!isServer(db)) return q.lastInsertId();
    // The key trigger drew it from the table's sequence in this session.
    return scalar(db, Statement{QStringLiteral("select lastval()")});
}

QHash<QString, QString> columnTypes(const QSqlDatabase& db, const QString& table) {
    QHash<QString, QString> out;
    QSqlQuery q(db);
    if (isServer(db)) {
        q.prepare(
            QStringLiteral("select column_name, data_type from information_schema.columns "
                           "where table_schema = current_schema() and table_name = ?"));
        q.addBindValue(table.toLower());
    } else {
        q.prepare(QStringLiteral("select name, type from pragma_table_info(?)"));
        q.addBindValue(table);
    }
    if (q.exec())
        while (q.next()) out.insert(q.value(0).toString().toLower(), q.value(1).toString());
    return out;
}

QList<Migration> serverMigrations() {
    return migrationsIn(QStringLiteral(":/data/sql/pg"));
}

QString serverFunctions() {
    return schemaResource(QStringLiteral(":/data/sql/pg/functions.sql"));
}

QString serverWriteLockStatement() {
    // One number for the whole program: "trfp" in ASCII.
    return QStringLiteral("select pg_advisory_xact_lock(1953655408)");
}

int sqliteCodeOfServerState(const QString& sqlState) {
    struct Row {
        const char* state;  // a SQLSTATE, or its class (two characters)
        int code;
    };
    // SQLite's result codes by number, so that this file needs no sqlite3.h.
    enum {
        kError = 1,
        kPerm = 3,
        kInterrupt = 9,
        kBusy = 5,
        kNoMem = 7,
        kReadOnly = 8,
        kIoErr = 10,
        kFull = 13,
        kCantOpen = 14,
        kTooBig = 18,
        kConstraint = 19,
        kMismatch = 20
    };
    static const Row rows[] = {
        {"23", kConstraint},     // integrity constraint violation (unique, not null ...)
        {"P0001", kConstraint},  // RAISE EXCEPTION of a trigger: the program's own words
        {"55P03", kBusy},        // lock not available (lock_timeout)
        {"40P01", kBusy},        // deadlock detected
        {"40001", kBusy},        // serialization failure
        {"57014", kInterrupt},   // query canceled
        {"53100", kFull},        // disk full
        {"53200", kNoMem},       // out of memory
        {"54", kTooBig},         // program limit exceeded
        {"22", kMismatch},       // data exception (a value the column cannot take)
        {"42501", kReadOnly},    // insufficient privilege
        {"28", kPerm},           // invalid authorization
        {"08", kCantOpen},       // connection exception
        {"57P", kCantOpen},      // the server shuts down
        {"58", kIoErr},          // system error
        {"XX", kIoErr},          // internal error
        {"42", kError},          // syntax error or access rule violation (no such table ...)
        {"25", kError},          // invalid transaction state
    };
    for (const Row& r : rows)
        if (sqlState.startsWith(QLatin1String(r.state))) return r.code;
    return sqlState.isEmpty() ? 0 : kError;
}

QString serverErrorText(const QString& databaseText) {
    QStringList lines;
    for (QString line : databaseText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC):\\s*"));
        line.remove(severity);
        static const QRegularExpression state(QStringLiteral("^\\(?[0-9A-Z]{5}\\)?$"));
        if (line.isEmpty() || state.match(line).hasMatch() || line.startsWith(QLatin1String("CONTEXT:")) ||
            line.startsWith(QLatin1String("PL/pgSQL")) || line.startsWith(QLatin1String("SQL ")) ||
            line.startsWith(QLatin1String("LINE ")) || line.startsWith(QLatin1String("HINT:")) ||
            line.startsWith(QLatin1Char('^')))
            continue;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace data
