#include "notes/NoteSearch.h"

#include "data/BusyWait.h"

#include "data/Database.h"
#include "data/DateText.h"
#include "data/DbError.h"
#include "data/Dialect.h"
#include "data/StatementCancel.h"

#include <sqlite3.h>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace notes {

namespace {

const QString kOrderLine = QStringLiteral(" ORDER BY 送货单号 desc");

// The lines up to and including the date range and the filters; `twelve` leaves out the free-text
// condition when it is known to hold for every note.
data::Statement searchLines(const NoteFilters& f, bool twelve) {
    data::Statement st{QStringLiteral("select * from shd")};
    if (twelve) {
        st.line(QStringLiteral(
            "where (日期 like :rq or 送货单号 like :sno or 客户名称 like :khmc or 状态 like :zt or "
            "签回人员 like :qhry or 送货车牌 like :shcp or 送货地址 like :shdz"));
        st.line(QStringLiteral(
            " or 联系电话 like :lxdh or 开单人员 like :kdry or 业务员 like :ywy or 录入人员 like :lrry "
            "or 备注 like :bz)"));
    } else {
        st.line(QStringLiteral("where (1=1)"));
    }
    if (!f.from.isEmpty() && !f.to.isEmpty()) {
        // Two dates (typed or picked) find the notes stored on those days; any other text compares with
        // the number's first eight characters, which hold the date of numbers of the usual form.
        const auto from = data::parseUserDate(f.from), to = data::parseUserDate(f.to);
        if (from && to) {
            st.line(QStringLiteral(" and (日期2 >= :srq and 日期2 <= :trq)"));
            st.bind(QStringLiteral("srq"), data::isoDate(*from))
                .bind(QStringLiteral("trq"), data::isoDate(*to));
        } else {
            st.line(
                QStringLiteral(" and ((substr(送货单号,1,8) >= :srq) and (substr(送货单号,1,8) <=:trq))"));
            st.bind(QStringLiteral("srq"), f.from).bind(QStringLiteral("trq"), f.to);
        }
    }
    const struct {
        const QString& text;
        const char* line;
        const char* param;
    } filters[] = {
        {f.customer, " and (客户名称 like :skh)", "skh"}, {f.plate, " and (送货车牌 like :scp)", "scp"},
        {f.status, " and (状态 like :szt)", "szt"},       {f.signer, " and (签回人员 like :sqh)", "sqh"},
        {f.issuer, " and (开单人员 like :skd)", "skd"},   {f.salesperson, " and (业务员 like :syw)", "syw"},
    };
    for (const auto& filter : filters) {
        if (filter.text.isEmpty()) continue;
        st.line(QString::fromUtf8(filter.line));
        st.bind(QString::fromLatin1(filter.param), QStringLiteral("%") + filter.text + QStringLiteral("%"));
    }
    if (twelve) {
        const QString pattern = QStringLiteral("%") + f.text + QStringLiteral("%");
        for (const char* p :
             {"rq", "sno", "khmc", "zt", "qhry", "shcp", "shdz", "lxdh", "kdry", "ywy", "lrry", "bz"})
            st.bind(QString::fromLatin1(p), pattern);
    }
    return st;
}

// For bounds of one to eight digits, texts `from` and `below` such that a number whose first eight
// characters lie within the bounds lies in [from, below): a prefix at least `from` makes the number at
// least `from` too, and one at most `to` makes the number less than `to` with its last digit raised.
// Compared with or without letter case alike, as digits and ':' are no letters.
std::optional<std::pair<QString, QString>> numberBounds(const QString& from, const QString& to) {
    const auto digitsOnly = [](const QString& t) {
        return !t.isEmpty() && t.size() <= 8 &&
               std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (!digitsOnly(from) || !digitsOnly(to)) return std::nullopt;
    QString below = to;
    below.back() = QChar(below.back().unicode() + 1);
    return std::pair{from, below};
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Where the statement's own ORDER BY starts: the last one outside brackets and quotes, on whatever line
// it stands (the list's start statement has it on its only line). {-1, -1} when there is none.
std::pair<int, qsizetype> orderClause(const QStringList& lines) {
    static const QRegularExpression orderBy(QStringLiteral("order\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::pair<int, qsizetype> found{-1, -1};
    int depth = 0;
    QChar quote;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        for (qsizetype c = 0; c < line.size(); ++c) {
            const QChar ch = line[c];
            if (!quote.isNull()) {
                if (ch == quote) quote = QChar();
            } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
                quote = ch;
            } else if (ch == QLatin1Char('(')) {
                ++depth;
            } else if (ch == QLatin1Char(')')) {
                --depth;
            } else if (depth == 0 && (c == 0 || !isWordCharacter(line[c - 1])) &&
                       orderBy
                           .match(line, c, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchorAtOffsetMatchOption)
                           .hasMatch()) {
                found = {i, c};
            }
        }
    }
    return found;
}

}  // namespace

data::Statement noteSearchStatement(const NoteFilters& filters) {
    data::Statement st = searchLines(filters, true);
    st.line(kOrderLine);
    return st;
}

bool rangeIsOfDates(const NoteFilters& f) {
    return !f.from.isEmpty() && !f.to.isEmpty() && data::parseUserDate(f.from) && data::parseUserDate(f.to);
}

bool searchesInMemory(const NoteFilters& f) {
    for (const QString* t : {&f.text, &f.customer, &f.plate, &f.status, &f.signer, &f.issuer, &f.salesperson})
        if (!NoteTextIndex::canFind(*t)) return false;
    return true;
}

data::Statement quickNoteSearchStatement(const NoteFilters& f, bool onNotes) {
    const QString pattern = QStringLiteral("%") + f.text + QStringLiteral("%");
    // Without wildcards (or the separator) a text is in the joined text exactly when one of the twelve
    // columns holds it, so the one test replaces the twelve.
    const bool exact = !f.text.contains(QLatin1Char('%')) && !f.text.contains(QLatin1Char('_')) &&
                       !f.text.contains(QChar(31)) && !f.text.contains(QChar(0));
    // The trigram index needs three characters; a phrase of them finds every text that holds them, in
    // any letter case, so it never misses a note that the LIKE finds.
    const bool indexed = exact && f.text.toUcs4().size() >= 3;
    const QString fts = QStringLiteral("\"") +
                        QString(f.text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                        QStringLiteral("\"");
    const bool filtered = (!f.from.isEmpty() && !f.to.isEmpty()) || !f.customer.isEmpty() ||
                          !f.plate.isEmpty() || !f.status.isEmpty() || !f.signer.isEmpty() ||
                          !f.issuer.isEmpty() || !f.salesperson.isEmpty();

    // Without letters A to Z, which LIKE compares in either case, LIKE finds exactly the texts that hold
    // the text as it is, and instr finds them faster.
    const bool letters = std::any_of(f.text.cbegin(), f.text.cend(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
    const bool plain = exact && !letters;
    const QString holds = plain ? QStringLiteral("instr(文本, :txt) > 0") : QStringLiteral("文本 like :all");
    const QString holdsParam = plain ? QStringLiteral("txt") : QStringLiteral("all");
    const QString holdsValue = plain ? f.text : pattern;

    if (!filtered && exact && !onNotes) {
        // The search texts alone, read in the order of the number.
        data::Statement st{QStringLiteral("select id, 总金额 from shd_search")};
        if (!f.text.isEmpty()) {
            st.line(QStringLiteral("where ") + holds).bind(holdsParam, holdsValue);
            if (indexed)
                st.line(QStringLiteral(" and id in (select rowid from shd_fts where shd_fts match :fts)"))
                    .bind(QStringLiteral("fts"), fts);
        }
        st.line(QStringLiteral(" ORDER BY 送货单号 desc"));
        return st;
    }

    // With no text every note matches the twelve-column condition (送货单号 is never empty).
    data::Statement st = searchLines(f, !f.text.isEmpty() && !exact);
    st.lines[0] = QStringLiteral("select id, 总金额 from shd");
    // A narrow range (a year of dates, or bounds alike in their first five characters) finds few notes by
    // its index, and each then looks up its own search text; over a wider one reading every search text
    // first is faster. Without statistics the engine cannot tell the two apart.
    bool ranged = false;
    if (!f.from.isEmpty() && !f.to.isEmpty()) {
        const auto from = data::parseUserDate(f.from), to = data::parseUserDate(f.to);
        if (from && to) {
            ranged = from->daysTo(*to) <= 366;  // the index on 日期2 serves the range
        } else if (const auto bounds = numberBounds(f.from, f.to);
                   bounds && f.from.size() >= 5 && f.from.left(5) == f.to.left(5)) {
            // The number's first eight characters within the bounds imply the number within these, so
            // the index on 送货单号 narrows the notes and the exact test above still decides.
            st.line(QStringLiteral(" and (送货单号 >= :snoFrom and 送货单号 < :snoBelow)"))
                .bind(QStringLiteral("snoFrom"), bounds->first)
                .bind(QStringLiteral("snoBelow"), bounds->second);
            ranged = true;
        }
    }
    if (!f.text.isEmpty() && ranged) {
        // By id: on a server the number's key compares without case, a probe five times as dear.
        st.line(QStringLiteral(" and (select ") + holds +
                QStringLiteral(" from shd_search where shd_search.id = shd.id)"));
        st.bind(holdsParam, holdsValue);
    } else if (!f.text.isEmpty()) {
        // For a text with wildcards the joined text only narrows down; the twelve columns decide.
        st.line(QStringLiteral(" and id in (select id from shd_search where ") + holds + QStringLiteral(")"));
        st.bind(holdsParam, holdsValue);
    }
    // Within a range the trigram index is left out: the engine would take its list of every matching
    // note (tens of thousands for a common text) in place of the range's index.
    if (!f.text.isEmpty() && indexed && !ranged) {
        st.line(QStringLiteral(" and id in (select rowid from shd_fts where shd_fts match :fts)"));
        st.bind(QStringLiteral("fts"), fts);
    }
    st.line(kOrderLine);
    return st;
}

QStringList orderedBy(const QStringList& lines, const QString& field, Qt::SortOrder order) {
    QStringList out = lines;
    QString previous;
    if (const auto [line, at] = orderClause(lines); line >= 0) {
        QStringList clause{out[line].mid(at)};
        clause += out.mid(line + 1);
        static const QRegularExpression orderBy(QStringLiteral("^order\\s+by\\s*"),
                                                QRegularExpression::CaseInsensitiveOption);
        previous = clause.join(QLatin1Char(' ')).remove(orderBy).trimmed();
        out = out.mid(0, line + 1);
        out[line].truncate(at);
        if (out[line].trimmed().isEmpty()) out.removeLast();
    }
    QString orderLine = QStringLiteral(" ORDER BY ") + field +
                        (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
    if (!previous.isEmpty()) orderLine += QStringLiteral(", ") + previous;
    out << orderLine;
    return out;
}

// ------------------------------------------------------------------------------------------------

data::Statement leanStatement(const data::Statement& st) {
    data::Statement lean = st;
    static const QRegularExpression all(QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+shd\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (!lean.lines.isEmpty()) lean.lines[0].replace(all, QStringLiteral("select id, 总金额 from shd"));
    return lean;
}

NoteSearchResult NoteSearcher::runNow(const QSqlDatabase& db, const data::Statement& st) {
    NoteSearchResult result;
    result.statement = st;
    data::scanColumns(db, leanStatement(st), {QStringLiteral("id"), QStringLiteral("总金额")},
                      [&](const QVariant* v) {
                          result.keys.append(v[0].toLongLong());
                          result.total += data::Money::fromVariant(v[1]);
                          return true;
                      });
    return result;
}

// ------------------------------------------------------------------------------------------------

namespace {
// What the engine refused, in the user's words.
data::DbError refusalOf(sqlite3* h) {
    return data::DbError(data::describeDatabaseError(sqlite3_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)),
                                                     QString::fromUtf8(sqlite3_db_filename(h, "main"))));
}

sqlite3* handleOf(const QSqlDatabase& db) {
    if (!db.isOpen()) throw data::DbError(data::notOpenText(db));
    return *static_cast<sqlite3* const*>(db.driver()->handle().data());
}

// Where needle first occurs in the bytes, or -1.
qsizetype findBytes(const char* bytes, qsizetype size, const QByteArray& needle) {
#ifdef __GLIBC__
    const void* hit = memmem(bytes, size_t(size), needle.constData(), size_t(needle.size()));
    return hit ? static_cast<const char*>(hit) - bytes : -1;
#else
    return QByteArrayView(bytes, size).indexOf(needle);
#endif
}

// Lowers the letters A to Z: what LIKE compares in either case.
void lowerLetters(char* from, char* to) {
    for (char* c = from; c != to; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
}

struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    Prepared(sqlite3* h, const char* sql) {
        if (sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr) != SQLITE_OK) throw refusalOf(h);
    }
    ~Prepared() { sqlite3_finalize(stmt); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
};

// A total as the database gives it, counted as the rows of the search statement count it.
data::Money moneyOf(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return data::Money::fromVariant(qlonglong(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return data::Money::fromDouble(sqlite3_column_double(stmt, i));
        case SQLITE_BLOB:
            return data::Money::fromVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                                       sqlite3_column_bytes(stmt, i)));
        default:
            return data::Money::fromVariant(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i)));
    }
}
}  // namespace

bool NoteTextIndex::canFind(const QString& text) {
    return !text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('_')) &&
           !text.contains(QChar(31)) && !text.contains(QChar(0));
}

namespace {
constexpr int kColumns = 12;  // the columns joined in a search text
constexpr int kSeparators = kColumns - 1;
constexpr qsizetype kLongestText = 0xFFFF;  // the columns' places in a text are counted in 16 bits
constexpr char kSeparator = 31;
// Where the filters' columns stand among the twelve of a search text: 客户名称, 状态, 签回人员, 送货车牌,
// 开单人员, 业务员.
constexpr int kFilterColumn[] = {2, 3, 4, 5, 8, 9};

qint64 dataVersion(sqlite3* h) {
    Prepared q(h, "PRAGMA data_version");
    if (sqlite3_step(q.stmt) != SQLITE_ROW) throw refusalOf(h);
    return sqlite3_column_int64(q.stmt, 0);
}

// What PRAGMA data_version tells on the file: whether anything changed since. On a server the last
// change's number tells the same for the search texts (numbered in the order they commit).
qint64 lastChange(const QSqlDatabase& db) {
    if (data::isServer(db))
        return data::scalar(
                   db,
                   data::Statement{QStringLiteral("select coalesce(max(seq), 0) from shd_search_changes")})
            .toLongLong();
    return dataVersion(handleOf(db));
}

QByteArrayView textColumn(sqlite3_stmt* stmt, int i) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return text ? QByteArrayView(text, sqlite3_column_bytes(stmt, i)) : QByteArrayView();
}

// The order of shd_search's key (COLLATE NOCASE): letters A to Z as a to z, then bytes, then length.
int compareNoCase(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        unsigned char x = uchar(a[i]), y = uchar(b[i]);
        if (x >= 'A' && x <= 'Z') x = uchar(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = uchar(y - 'A' + 'a');
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Texts compared as the database compares them without a collation: bytes, then length.
int compareBinary(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    if (const int c = n ? std::memcmp(a.data(), b.data(), size_t(n)) : 0) return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// substr(text, 1, 8): the first eight characters of UTF-8.
QByteArrayView firstEightCharacters(QByteArrayView t) {
    int characters = 0;
    for (qsizetype i = 0; i < t.size(); ++i)
        if ((uchar(t[i]) & 0xC0) != 0x80 && ++characters > 8) return t.first(i);
    return t;
}

template <typename T>
void appendAll(QVector<T>& to, const T* from, qsizetype n) {
    const qsizetype at = to.size();
    to.resize(at + n);
    std::copy(from, from + n, to.begin() + at);
}

void checkSize(qsizetype bytes) {
    if (bytes >= std::numeric_limits<qint32>::max())
        throw data::DbError(QStringLiteral("送货单的查找文本太多"));
}

// Appends the texts [from, to) of (fromBytes, fromEnds) to (bytes, ends) in one copy; `gap` bytes (a
// zero byte, or none) follow each text after its end.
void appendTexts(QByteArray& bytes, QVector<qint32>& ends, const QByteArray& fromBytes,
                 const QVector<qint32>& fromEnds, int from, int to, int gap) {
    if (from >= to) return;
    const qint32 start = from ? fromEnds[from - 1] + gap : 0;
    const qint32 end = fromEnds[to - 1] + gap;
    checkSize(bytes.size() + (end - start));
    const qint32 shift = qint32(bytes.size()) - start;
    bytes.append(fromBytes.constData() + start, end - start);
    for (int i = from; i < to; ++i) ends.append(fromEnds[i] + shift);
}
}  // namespace

QByteArrayView NoteTextIndex::Notes::number(int i) const {
    const qint32 from = i ? numberEnds[i - 1] : 0;
    return QByteArrayView(numbers.constData() + from, numberEnds[i] - from);
}

bool NoteTextIndex::Notes::isRegular(int i) const {
    return regular[i] != 0;
}

void NoteTextIndex::Column::append(QByteArrayView text) {
    bytes.append(text);
    checkSize(bytes.size());
    ends.append(qint32(bytes.size()));
    bytes.append('\0');
}

void NoteTextIndex::Column::appendRange(const Column& other, int from, int to) {
    appendTexts(bytes, ends, other.bytes, other.ends, from, to, 1);
}

void NoteTextIndex::Notes::append(qint64 id, qint64 total, QByteArrayView number, QByteArrayView text,
                                  QByteArrayView storedOn) {
    const qsizetype from = texts.size();
    quint16 at[kSeparators];
    const bool known = text.count(kSeparator) == kSeparators && text.size() < kLongestText;
    // Each column as its own LIKE reads it: up to a zero byte. (In a note whose columns cannot be told
    // apart, each part between two separators.)
    int c = 0;
    for (qsizetype p = 0; p <= text.size(); ++c) {
        qsizetype e = text.indexOf(kSeparator, p);
        if (e < 0) e = text.size();
        QByteArrayView column = text.sliced(p, e - p);
        if (const qsizetype zero = column.indexOf('\0'); zero >= 0) column.truncate(zero);
        texts.append(column);
        if (e < text.size()) {
            if (known) at[c] = quint16(texts.size() - from);
            texts.append(kSeparator);
        }
        p = e + 1;
    }
    if (!known) ++irregular;
    checkSize(texts.size());
    lowerLetters(texts.data() + from, texts.data() + texts.size());
    const QByteArrayView stored(texts.constData() + from, texts.size() - from);
    for (int f = 0; f < kFilterColumns; ++f) {
        const int c = kFilterColumn[f];
        columns[f].append(
            known ? stored.sliced(c ? at[c - 1] + 1 : 0,
                                  (c < kSeparators ? at[c] : stored.size()) - (c ? at[c - 1] + 1 : 0))
                  : QByteArrayView());
    }
    ends.append(qint32(texts.size()));
    texts.append('\0');
    this->storedOn.append(storedOn);
    regular.append(known ? 1 : 0);
    ids.append(id);
    totals.append(total);
    numbers.append(number);
    checkSize(numbers.size());
    numberEnds.append(qint32(numbers.size()));
}

// Appends the notes [from, to) of `other`, in one copy of their texts.
void NoteTextIndex::Notes::appendRange(const Notes& other, int from, int to) {
    if (from >= to) return;
    appendTexts(texts, ends, other.texts, other.ends, from, to, 1);
    appendTexts(numbers, numberEnds, other.numbers, other.numberEnds, from, to, 0);
    appendAll(regular, other.regular.constData() + from, to - from);
    appendAll(ids, other.ids.constData() + from, to - from);
    appendAll(totals, other.totals.constData() + from, to - from);
    for (int f = 0; f < kFilterColumns; ++f) columns[f].appendRange(other.columns[f], from, to);
    storedOn.appendRange(other.storedOn, from, to);
    for (int i = from; i < to; ++i)
        if (!other.isRegular(i)) ++irregular;
}

bool NoteTextIndex::isCurrent(const QSqlDatabase& db) const {
    return loaded_ && !catchingUp_ && lastChange(db) == version_;
}

void NoteTextIndex::update(const QSqlDatabase& db) {
    while (!step(db)) {
    }
}

bool NoteTextIndex::step(const QSqlDatabase& db, int rows) {
    if (!loaded_) {
        readChunk(db, rows);
        return false;
    }
    if (!catchingUp_) {
        // Read before the changes: a change committed meanwhile makes the next step read again.
        const qint64 version = lastChange(db);
        if (version == version_) return true;
        catchUpVersion_ = version;
        catchingUp_ = true;
    }
    // The changed notes are read first, then put into the texts in a step of their own that reads
    // nothing.
    if (!changesRead_) {
        if (!readChanges(db, rows)) return false;
        changesRead_ = true;
        if (!changed_.isEmpty()) return false;
    }
    applyChanges();
    version_ = catchUpVersion_;
    catchingUp_ = false;
    changesRead_ = false;
    return true;
}

// The next notes in the order of the number, after the last one read.
void NoteTextIndex::readChunk(const QSqlDatabase& db, int rows) {
    if (data::isServer(db)) return readChunkFromServer(db, rows);
    sqlite3* h = handleOf(db);
    if (!loading_) {
        // A change after this one may be missing from the notes read next: it is read as a change.
        Prepared last(h, "select coalesce(max(seq), 0) from shd_search_changes");
        if (sqlite3_step(last.stmt) != SQLITE_ROW) throw refusalOf(h);
        seen_ = sqlite3_column_int64(last.stmt, 0);
        building_.clear();
        lastNumber_ = QByteArray();
        loading_ = true;
    }
    // 日期2 as a range of dates compares it: only a text can lie between two texts.
    Prepared q(h,
               lastNumber_.isNull()
                   ? "select s.id, s.总金额, s.送货单号, s.文本, iif(typeof(d.日期2) = 'text', d.日期2, '') "
                     "from shd_search s left join shd d on d.id = s.id order by s.送货单号 desc limit ?1"
                   : "select s.id, s.总金额, s.送货单号, s.文本, iif(typeof(d.日期2) = 'text', d.日期2, '') "
                     "from shd_search s left join shd d on d.id = s.id where s.送货单号 < ?2 "
                     "order by s.送货单号 desc limit ?1");
    sqlite3_bind_int(q.stmt, 1, rows);
    if (!lastNumber_.isNull())
        sqlite3_bind_text(q.stmt, 2, lastNumber_.constData(), int(lastNumber_.size()), SQLITE_TRANSIENT);
    Notes chunk;
    int count = 0;
    for (;; ++count) {
        const int rc = sqlite3_step(q.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw refusalOf(h);
        chunk.append(sqlite3_column_int64(q.stmt, 0), moneyOf(q.stmt, 1).raw(), textColumn(q.stmt, 2),
                     textColumn(q.stmt, 3), textColumn(q.stmt, 4));
    }
    takeChunk(chunk, count, rows);
}

// The same read on a server, through the statement helpers.
void NoteTextIndex::readChunkFromServer(const QSqlDatabase& db, int rows) {
    if (!loading_) {
        seen_ = lastChange(db);
        building_.clear();
        lastNumber_ = QByteArray();
        loading_ = true;
    }
    data::Statement st{
        QStringLiteral("select s.id, s.总金额, s.送货单号, s.文本, coalesce(d.日期2, '') as 日期2 "
                       "from shd_search s left join shd d on d.id = s.id")};
    if (!lastNumber_.isNull())
        st.line(QStringLiteral("where s.送货单号 < :last"))
            .bind(QStringLiteral("last"), QString::fromUtf8(lastNumber_));
    // The number is never empty: saying where empty values go as the server's index has them keeps
    // the read on that index instead of sorting every note.
    st.line(QStringLiteral("order by s.送货单号 desc nulls first limit :rows"))
        .bind(QStringLiteral("rows"), rows);
    Notes chunk;
    int count = 0;
    data::scanColumns(db, st,
                      {QStringLiteral("id"), QStringLiteral("总金额"), QStringLiteral("送货单号"),
                       QStringLiteral("文本"), QStringLiteral("日期2")},
                      [&](const QVariant* v) {
                          chunk.append(v[0].toLongLong(), data::Money::fromVariant(v[1]).raw(),
                                       v[2].toString().toUtf8(), v[3].toString().toUtf8(),
                                       v[4].toString().toUtf8());
                          ++count;
                          return true;
                      });
    takeChunk(chunk, count, rows);
}

void NoteTextIndex::takeChunk(const Notes& chunk, int count, int rows) {
    if (count > 0) {
        building_.append(chunk);
        lastNumber_ = chunk.number(count - 1).toByteArray();
    }
    if (count < rows) {
        blocks_ = std::move(building_);
        building_.clear();
        loading_ = false;
        loaded_ = true;
        version_ = -1;  // the changes made while reading follow
    }
}

int NoteTextIndex::size() const {
    int n = 0;
    for (const Notes& block : blocks_) n += int(block.ids.size());
    return n;
}

// The next changes after the last one seen; true when there are no more.
bool NoteTextIndex::readChanges(const QSqlDatabase& db, int rows) {
    if (data::isServer(db)) {
        int count = 0;
        data::scanColumns(
            db,
            data::Statement{
                QStringLiteral("select c.seq, c.id, s.id is not null as present, s.总金额, s.送货单号, "
                               "s.文本, coalesce(d.日期2, '') as 日期2 from shd_search_changes c"),
                QStringLiteral("left join shd_search s on s.id = c.id left join shd d on d.id = c.id "
                               "where c.seq > :seen order by c.seq nulls last limit :rows")}  // seq's index
                .bind(QStringLiteral("seen"), seen_)
                .bind(QStringLiteral("rows"), rows),
            {QStringLiteral("seq"), QStringLiteral("id"), QStringLiteral("present"), QStringLiteral("总金额"),
             QStringLiteral("送货单号"), QStringLiteral("文本"), QStringLiteral("日期2")},
            [&](const QVariant* v) {
                seen_ = v[0].toLongLong();
                Changed& c = changed_[v[1].toLongLong()];
                c.exists = v[2].toBool();
                c.total = c.exists ? data::Money::fromVariant(v[3]).raw() : 0;
                c.number = c.exists ? v[4].toString().toUtf8() : QByteArray();
                c.text = c.exists ? v[5].toString().toUtf8() : QByteArray();
                c.storedOn = c.exists ? v[6].toString().toUtf8() : QByteArray();
                ++count;
                return true;
            });
        return count < rows;
    }
    sqlite3* h = handleOf(db);
    Prepared q(h,
               "select c.seq, c.id, s.id is not null, s.总金额, s.送货单号, s.文本, "
               "iif(typeof(d.日期2) = 'text', d.日期2, '') from shd_search_changes c "
               "left join shd_search s on s.id = c.id left join shd d on d.id = c.id "
               "where c.seq > ?1 order by c.seq limit ?2");
    sqlite3_bind_int64(q.stmt, 1, seen_);
    sqlite3_bind_int(q.stmt, 2, rows);
    int count = 0;
    qint64 last = seen_;
    for (;; ++count) {
        const int rc = sqlite3_step(q.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw refusalOf(h);
        last = sqlite3_column_int64(q.stmt, 0);
        Changed& c = changed_[sqlite3_column_int64(q.stmt, 1)];
        c.exists = sqlite3_column_int(q.stmt, 2) != 0;
        c.total = c.exists ? moneyOf(q.stmt, 3).raw() : 0;
        c.number = c.exists ? textColumn(q.stmt, 4).toByteArray() : QByteArray();
        c.text = c.exists ? textColumn(q.stmt, 5).toByteArray() : QByteArray();
        c.storedOn = c.exists ? textColumn(q.stmt, 6).toByteArray() : QByteArray();
    }
    seen_ = last;
    return count < rows;
}

// The notes with the changed ones taken out and put in again where their numbers place them. Only the
// blocks that held or take a changed note are written again.
void NoteTextIndex::applyChanges() {
    if (changed_.isEmpty()) return;
    QVector<qint64> gone;
    QVector<Added> added;
    for (auto it = changed_.cbegin(); it != changed_.cend(); ++it) {
        gone.append(it.key());
        if (it->exists) added.append({it.key(), &it.value()});
    }
    std::sort(gone.begin(), gone.end());
    std::sort(added.begin(), added.end(), [](const Added& a, const Added& b) {
        return compareNoCase(a.second->number, b.second->number) > 0;
    });
    if (blocks_.isEmpty()) blocks_.append(Notes());
    // A note goes into the first block whose lowest number is below its own; the last takes the rest.
    const int count = int(blocks_.size());
    QVector<qsizetype> firstAdded(count + 1, added.size());
    qsizetype a = 0;
    for (int b = 0; b < count; ++b) {
        firstAdded[b] = a;
        const Notes& block = blocks_[b];
        if (b == count - 1) break;
        if (block.ids.isEmpty()) continue;
        const QByteArrayView lowest = block.number(int(block.ids.size()) - 1);
        while (a < added.size() && compareNoCase(added[a].second->number, lowest) > 0) ++a;
    }
    const qint64 lowestId = gone.first(), highestId = gone.last();
    QVector<Notes> out;
    out.reserve(count + 2);
    for (int b = 0; b < count; ++b) {
        Notes& block = blocks_[b];
        const qsizetype from = firstAdded[b], to = firstAdded[b + 1];
        const bool touched = from < to || std::any_of(block.ids.cbegin(), block.ids.cend(), [&](qint64 id) {
                                 return id >= lowestId && id <= highestId &&
                                        std::binary_search(gone.cbegin(), gone.cend(), id);
                             });
        Notes next = touched ? merged(block, gone, added.constData() + from, to - from) : std::move(block);
        // A block that grew past twice the usual size is cut in two; an empty one goes.
        const int size = int(next.ids.size());
        if (size > 2 * kStepRows) {
            for (int at = 0; at < size; at += kStepRows) {
                Notes part;
                part.appendRange(next, at, std::min(size, at + kStepRows));
                out.append(std::move(part));
            }
        } else if (size > 0) {
            out.append(std::move(next));
        }
    }
    blocks_ = std::move(out);
    changed_.clear();
}

NoteTextIndex::Notes NoteTextIndex::merged(const Notes& block, const QVector<qint64>& gone,
                                           const Added* added, qsizetype count) {
    Notes out;
    const qint64 lowest = gone.first(), highest = gone.last();
    int run = 0;  // the unchanged notes since run go over in one copy
    qsizetype a = 0;
    const int size = int(block.ids.size());
    for (int i = 0; i < size; ++i) {
        const qint64 id = block.ids[i];
        const bool isGone =
            id >= lowest && id <= highest && std::binary_search(gone.cbegin(), gone.cend(), id);
        const bool before = a < count && compareNoCase(added[a].second->number, block.number(i)) > 0;
        if (!isGone && !before) continue;
        out.appendRange(block, run, i);
        run = isGone ? i + 1 : i;
        for (; a < count && compareNoCase(added[a].second->number, block.number(i)) > 0; ++a)
            out.append(added[a].first, added[a].second->total, added[a].second->number, added[a].second->text,
                       added[a].second->storedOn);
    }
    out.appendRange(block, run, size);
    for (; a < count; ++a)
        out.append(added[a].first, added[a].second->total, added[a].second->number, added[a].second->text,
                   added[a].second->storedOn);
    return out;
}

bool NoteTextIndex::find(const QString& text, NoteSearchResult& result,
                         const std::function<bool()>& stop) const {
    NoteFilters f;
    f.text = text;
    return find(f, result, stop);
}

bool NoteTextIndex::find(const NoteFilters& f, NoteSearchResult& result,
                         const std::function<bool()>& stop) const {
    // What a note must hold: the text in any column, each filter in its own.
    struct Needle {
        QByteArray bytes;  // letters lowered
        int column;        // of Notes::columns; -1: any column of the text
    };
    QVector<Needle> needles;
    const auto need = [&](const QString& t, int column) {
        if (t.isEmpty()) return;
        QByteArray bytes = t.toUtf8();
        lowerLetters(bytes.data(), bytes.data() + bytes.size());
        if (!bytes.isEmpty()) needles.append({bytes, column});
    };
    need(f.text, -1);
    need(f.customer, 0);
    need(f.status, 1);
    need(f.signer, 2);
    need(f.plate, 3);
    need(f.issuer, 4);
    need(f.salesperson, 5);
    const bool byColumn =
        std::any_of(needles.cbegin(), needles.cend(), [](const Needle& n) { return n.column >= 0; });
    if (byColumn &&
        std::any_of(blocks_.cbegin(), blocks_.cend(), [](const Notes& b) { return b.irregular > 0; }))
        return false;
    const bool bounded = !f.from.isEmpty() && !f.to.isEmpty();
    // Two dates compare with 日期2 as the statement does (its text between the two ISO dates), any other
    // bounds with the number's first eight characters.
    const bool ofDates = bounded && rangeIsOfDates(f);
    const QByteArray from = ofDates ? data::isoDate(*data::parseUserDate(f.from)).toUtf8() : f.from.toUtf8();
    const QByteArray to = ofDates ? data::isoDate(*data::parseUserDate(f.to)).toUtf8() : f.to.toUtf8();

    // A block's bytes of the column (or its whole texts), and where each note's ends.
    constexpr int kStoredOn = kFilterColumns;  // 日期2's column
    const auto bytesOf = [](const Notes& block, int column) -> const QByteArray& {
        return column < 0            ? block.texts
               : column == kStoredOn ? block.storedOn.bytes
                                     : block.columns[column].bytes;
    };
    const auto endsOf = [](const Notes& block, int column) -> const QVector<qint32>& {
        return column < 0            ? block.ends
               : column == kStoredOn ? block.storedOn.ends
                                     : block.columns[column].ends;
    };
    // What the note holds in the column (or its whole text).
    const auto in = [&](const Notes& block, int i, int column) {
        const QByteArray& bytes = bytesOf(block, column);
        const QVector<qint32>& ends = endsOf(block, column);
        const qint32 start = i ? ends[i - 1] + 1 : 0;
        return QByteArrayView(bytes.constData() + start, ends[i] - start);
    };
    const auto holds = [&](const Notes& block, int i, const Needle* skip) {
        if (ofDates) {
            const QByteArrayView stored = in(block, i, kStoredOn);
            if (stored.isEmpty() || compareBinary(stored, from) < 0 || compareBinary(stored, to) > 0)
                return false;
        } else if (bounded) {
            const QByteArrayView prefix = firstEightCharacters(block.number(i));
            if (compareBinary(prefix, from) < 0 || compareBinary(prefix, to) > 0) return false;
        }
        for (const Needle& n : needles) {
            if (&n == skip) continue;
            const QByteArrayView bytes = in(block, i, n.column);
            if (findBytes(bytes.data(), bytes.size(), n.bytes) < 0) return false;
        }
        return true;
    };

    data::Money total;  // adds up without wrapping round
    QVector<qint64> keys;
    const auto take = [&](const Notes& block, int i) {
        keys.append(block.ids[i]);
        total += data::Money::fromRaw(block.totals[i]);
    };
    // One needle is searched through all the bytes it may stand in (a filter's column is a fraction of
    // the texts), and the note of each hit is checked for the rest: the needle that costs least in a
    // block in the middle, by the bytes searched and the notes it hits there (each hit costs about as
    // much as searching 600 bytes).
    // The notes of the block the needle hits, counted up to `enough`.
    const auto hitsIn = [](const QByteArray& bytes, const QVector<qint32>& ends, const QByteArray& needle,
                           qsizetype enough) {
        qsizetype hits = 0;
        auto note = ends.cbegin();
        for (qsizetype at = 0; at < bytes.size() && hits <= enough; ++hits) {
            const qsizetype hit = findBytes(bytes.constData() + at, bytes.size() - at, needle);
            if (hit < 0) break;
            note = std::lower_bound(note, ends.cend(), qint32(at + hit));
            at = *note + 1;
            ++note;
        }
        return hits;
    };
    const Needle* first = nullptr;
    if (needles.size() == 1) {
        first = &needles.first();
    } else if (!needles.isEmpty() && !blocks_.isEmpty()) {
        const Notes& sample = blocks_[blocks_.size() / 2];
        qsizetype least = std::numeric_limits<qsizetype>::max();
        // The filters first: their columns are searched fast, and what they cost bounds the text's count.
        for (int pass = 0; pass < 2; ++pass)
            for (const Needle& n : needles) {
                if ((n.column < 0) != (pass == 1)) continue;
                const QByteArray& bytes = bytesOf(sample, n.column);
                const QVector<qint32>& ends = endsOf(sample, n.column);
                const qsizetype searched = bytes.size() / 600;
                if (searched >= least) continue;
                const qsizetype cost = searched + hitsIn(bytes, ends, n.bytes, least - searched);
                if (cost < least) {
                    first = &n;
                    least = cost;
                }
            }
    }
    // Number bounds of digits hold only notes numbered within [from, below) (see numberBounds), which
    // is a run of each block (digits compare alike with or without letter case): found by halving, and
    // the exact test decides within it.
    const auto range = bounded && !ofDates ? numberBounds(f.from, f.to) : std::nullopt;
    const QByteArray rangeFrom = range ? range->first.toUtf8() : QByteArray();
    const QByteArray rangeBelow = range ? range->second.toUtf8() : QByteArray();
    const auto firstBelow = [](const Notes& block, QByteArrayView number) {
        int lo = 0, hi = int(block.ids.size());
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (compareNoCase(block.number(mid), number) >= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    int found = 0;
    for (const Notes& block : blocks_) {
        int from = 0, to = int(block.ids.size());
        if (range) {
            from = firstBelow(block, rangeBelow);
            to = firstBelow(block, rangeFrom);
            if (from >= to) continue;
        }
        if (!first) {
            for (int i = from; i < to; ++i) {
                if (holds(block, i, nullptr)) take(block, i);
                if ((++found & 16383) == 0 && stop && stop()) return false;
            }
            continue;
        }
        const QByteArray& bytes = bytesOf(block, first->column);
        const QVector<qint32>& ends = endsOf(block, first->column);
        const char* base = bytes.constData();
        const qsizetype end = ends[to - 1];
        auto note = ends.cbegin() + from;
        for (qsizetype at = from ? ends[from - 1] + 1 : 0; at < end;) {
            const qsizetype hit = findBytes(base + at, end - at, first->bytes);
            if (hit < 0) break;
            // No match crosses a zero byte: the hit lies in the first note that ends after it.
            note = std::lower_bound(note, ends.cend(), qint32(at + hit));
            const int i = int(note - ends.cbegin());
            if (holds(block, i, first)) take(block, i);
            at = *note + 1;
            ++note;
            if ((++found & 4095) == 0 && stop && stop()) return false;
        }
    }
    result.keys = std::move(keys);
    result.total = total;
    return true;
}

// ------------------------------------------------------------------------------------------------

class NoteSearcher::Worker : public QObject {
  public:
    Worker(QString source, std::shared_ptr<std::atomic<quint64>> latest,
           std::shared_ptr<std::atomic<bool>> textsReady, std::shared_ptr<std::atomic<quint64>> inMemory)
        : source_(std::move(source)),
          latest_(std::move(latest)),
          textsReady_(std::move(textsReady)),
          inMemory_(std::move(inMemory)) {}

    ~Worker() override {
        if (!connection_.isEmpty()) {
            QSqlDatabase::database(connection_, false).close();
            QSqlDatabase::removeDatabase(connection_);
        }
    }

    // Runs in the worker thread. Gives up as soon as a later search has been started.
    void run(NoteSearcher* owner, quint64 ticket, const data::Statement& st,
             const std::optional<NoteFilters>& filters, bool waitForTexts) {
        if (latest_->load() != ticket) return;
        NoteSearchResult result;
        try {
            QSqlDatabase db = connection();
            bool answered = false;
            if (filters && waitForTexts && !readAll(db, ticket)) return;
            if (filters && index_.isLoaded() && catchUp(db)) {
                result.statement = st;
                answered = index_.find(*filters, result, [&] { return latest_->load() != ticket; });
                if (!answered && latest_->load() != ticket) return;
                if (answered) inMemory_->fetch_add(1);
            }
            if (!answered) result = runStatement(db, st, ticket);
        } catch (const data::DbError& e) {
            result.statement = st;
            result.error = e.text();
        }
        // Whatever the texts lag behind is read after the search, in steps.
        stepLater();
        if (latest_->load() != ticket) return;  // interrupted or overtaken: a newer result follows
        result.ticket = ticket;
        QMetaObject::invokeMethod(
            owner, [owner, result] { owner->deliver(result); }, Qt::QueuedConnection);
    }

    // Runs in the worker thread: one step of bringing the texts up to date, then the next after
    // whatever has been asked meanwhile (a search waits for one short step at most).
    void stepTexts() {
        stepQueued_ = false;
        try {
            QSqlDatabase db = connection();
            const bool done = index_.step(db);
            textsReady_->store(done);
            if (!done) stepLater();
        } catch (const data::DbError&) {
            // Unreadable now: searches run their statements, and the next one tries again.
            textsReady_->store(false);
        }
    }

    void stepLater() {
        if (stepQueued_) return;
        stepQueued_ = true;
        QMetaObject::invokeMethod(this, &Worker::stepTexts, Qt::QueuedConnection);
    }

    // On the thread that started a search: the statement of an earlier one stops at once on a server
    // (on a file the progress handler sees the new ticket).
    void cancelOlderThan(quint64 ticket) { cancel_.cancelOlderThan(ticket); }

  private:
    // The search's statement; a later search stops it.
    NoteSearchResult runStatement(const QSqlDatabase& db, const data::Statement& st, quint64 ticket) {
        cancel_.began(ticket);
        const auto ended = qScopeGuard([this] { cancel_.ended(); });
        return runNow(db, st);
    }

    // Every note's text read first, in steps; a later search ends the waiting (true: go on).
    bool readAll(const QSqlDatabase& db, quint64 ticket) {
        try {
            while (!index_.isLoaded()) {
                if (latest_->load() != ticket) {
                    stepLater();
                    return false;
                }
                index_.step(db);
            }
        } catch (const data::DbError&) {
            // Unreadable now: the statement answers.
        }
        return true;
    }

    // The texts brought up to date for a search: a few short reads of what changed since they were
    // last brought up to date, and putting them in. False when more changed than that (then the
    // statement runs).
    bool catchUp(const QSqlDatabase& db) {
        constexpr int kSteps = 5, kRows = 2500;
        try {
            for (int i = 0; i < kSteps; ++i)
                if (index_.step(db, kRows)) {
                    textsReady_->store(true);
                    return true;
                }
        } catch (const data::DbError&) {
        }
        textsReady_->store(false);
        return false;
    }

    QSqlDatabase connection() {
        if (!connection_.isEmpty()) return QSqlDatabase::database(connection_, false);
        const QString name =
            QStringLiteral("notesearch-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSqlDatabase db = data::openCopyOf(source_, name);  // a refusal: the next search tries again
        connection_ = name;
        if (data::isServer(db)) {
            // Another workstation's change of the notes is read at once, before the next keystroke asks.
            db.driver()->subscribeToNotification(QString::fromLatin1(data::kChangeChannel));
            connect(db.driver(), &QSqlDriver::notification, this, [this] { stepLater(); });
            cancel_.attach(db);
        } else {
            sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().data());
            // Checked every few thousand steps of the engine: a later search interrupts this one.
            sqlite3_progress_handler(handle, 2000, &Worker::progress, this);
        }
        return db;
    }

    static int progress(void* self) {
        auto* w = static_cast<Worker*>(self);
        const quint64 running = w->cancel_.running();
        return running != 0 && w->latest_->load() != running;
    }

    QString source_;      // the interface thread's connection, which the worker's own copies
    QString connection_;  // the worker's own, once open
    std::shared_ptr<std::atomic<quint64>> latest_;
    data::StatementCancel cancel_;
    std::shared_ptr<std::atomic<bool>> textsReady_;
    std::shared_ptr<std::atomic<quint64>> inMemory_;
    bool stepQueued_ = false;
    NoteTextIndex index_;
};

NoteSearcher::NoteSearcher(const QSqlDatabase& db, QObject* parent)
    : QObject(parent),
      latest_(std::make_shared<std::atomic<quint64>>(0)),
      textsReady_(std::make_shared<std::atomic<bool>>(false)),
      inMemory_(std::make_shared<std::atomic<quint64>>(0)) {
    thread_ = new QThread(this);
    worker_ = new Worker(db.connectionName(), latest_, textsReady_, inMemory_);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, [w = worker_] { delete w; });
    thread_->start();
    // Ready before the first keystroke.
    QMetaObject::invokeMethod(worker_, &Worker::stepLater, Qt::QueuedConnection);
}

NoteSearcher::~NoteSearcher() {
    latest_->store(latest_->load() + 1);  // interrupts whatever runs
    worker_->cancelOlderThan(latest_->load());
    thread_->quit();
    thread_->wait();
}

quint64 NoteSearcher::start(const data::Statement& st, const NoteFilters* filters, bool waitForTexts) {
    const quint64 ticket = latest_->load() + 1;
    latest_->store(ticket);
    worker_->cancelOlderThan(ticket);
    std::optional<NoteFilters> inMemory;
    if (filters && searchesInMemory(*filters)) inMemory = *filters;
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, owner = this, ticket, st, inMemory, waitForTexts] {
            w->run(owner, ticket, st, inMemory, waitForTexts);
        },
        Qt::QueuedConnection);
    return ticket;
}

void NoteSearcher::deliver(const NoteSearchResult& result) {
    if (result.ticket != latest_->load()) return;
    delivered_ = result.ticket;
    emit found(result);
}

}  // namespace notes
