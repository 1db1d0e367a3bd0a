/*
 * Shows the rows of one SQL statement as a table model and writes single-row changes back to one
 * update table. Rows are held in one of three ways: read in full into rows_; keyed, where only the
 * key of each row is read at first and whole rows are fetched in pages as they are shown; or
 * background-loaded into paged_, which grows page by page and cannot be edited. Changes follow a
 * state machine: setField moves Browse to Edit, append opens Insert, post writes the changed
 * columns with an update or insert, and cancel restores or drops the row. Before the current row
 * moves, checkBrowseMode and setCurrentRow ask each registered editor control to hand over its
 * text. setMaster ties the statement to a master's current row, and recheckEditable keeps
 * editableChanged in step with isReadOnly.
 */
#include "data/Dataset.h"

#include "data/DbError.h"
#include "data/Dialect.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace data {

Dataset::Dataset(const QString& name, QObject* parent) : QAbstractTableModel(parent), name_(name) {
    setObjectName(name);
    // The derived read-only state follows everything the rule may look at.
    for (auto signal : {&Dataset::opened, &Dataset::closed, &Dataset::removed})
        connect(this, signal, this, &Dataset::recheckEditable);
    connect(this, &Dataset::posted, this, &Dataset::recheckEditable);
    connect(this, &Dataset::currentRowChanged, this, &Dataset::recheckEditable);
    connect(this, &Dataset::stateChanged, this, &Dataset::recheckEditable);
    // Seeded from the current state so that recheckEditable emits editableChanged only on a real
    // change.
    editable_ = !isReadOnly();
}

// --- the edit protocol ---------------------------------------------------------------------------------

void Dataset::addEditor(QObject* control, std::function<bool()> handOver) {
    // Removing first keeps one entry per control, so adding a control again replaces its handOver.
    removeEditor(control);
    editors_.append({control, std::move(handOver)});
    // The entry goes with its control, so no handOver is called for a control that has been
    // destroyed.
    connect(control, &QObject::destroyed, this, [this, control] { removeEditor(control); });
}

void Dataset::removeEditor(QObject* control) {
    editors_.removeIf([control](const Editor& e) { return e.control == control; });
}

// Asks every editor, not stopping at the first refusal, and returns false if any refused.
bool Dataset::updateRecord() {
    // A control handing over may move the row, which asks the controls again: they are handing over.
    if (updating_) return true;
    const QScopedValueRollback guard(updating_, true);
    bool accepted = true;
    // A copy is iterated because a handOver may add or remove editors while the loop runs.
    const QList<Editor> editors = editors_;
    for (const Editor& e : editors)
        if (!e.handOver()) accepted = false;
    return accepted;
}

// Settles the current row: an insert nobody typed into is dropped and a modified row is posted.
// Returns false only when an editor refused, leaving the row as it is; post may still throw
// DbError.
bool Dataset::checkBrowseMode() {
    if (!updateRecord()) return false;
    if (isUntouchedInsert())
        cancel();
    else if (isModified())
        post();
    return true;
}

// --- read-only state -------------------------------------------------------------------------------------

void Dataset::setReadOnly(bool ro) {
    readOnly_ = ro;
    recheckEditable();
}

void Dataset::setEditableWhen(std::function<bool()> rule) {
    editableRule_ = std::move(rule);
    recheckEditable();
}

// The rule is called on every check. With no update table there is nowhere to write, so the
// dataset is read-only whatever the flag says.
bool Dataset::isReadOnly() const {
    return readOnly_ || table_.isEmpty() || (editableRule_ && !editableRule_());
}

void Dataset::recheckEditable() {
    const bool editable = !isReadOnly();
    if (editable == editable_) return;
    editable_ = editable;
    emit editableChanged(editable);
}

// Keeps only the params whose ":name" still occurs in the new text. For example, {id, date} with
// new text mentioning only ":id" keeps id. The test is on substrings, so "id" is also kept by text
// holding ":idx".
void Dataset::setStatement(const QStringList& lines) {
    QVariantMap kept;
    const QString text = lines.join(QLatin1Char('\n'));
    for (auto it = statement_.params.cbegin(); it != statement_.params.cend(); ++it)
        if (text.contains(QLatin1Char(':') + it.key())) kept.insert(it.key(), it.value());
    statement_.lines = lines;
    statement_.params = kept;
}

void Dataset::setParam(const QString& name, const QVariant& value) {
    // A leading colon is stripped, so "id" and ":id" name the same param.
    statement_.params.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name, value);
}

QVariant Dataset::param(const QString& name) const {
    return statement_.params.value(name);
}

void Dataset::setUpdateTable(const QString& table, const QString& keyField) {
    table_ = table;
    keyField_ = keyField;
    // The cached numeric flags come from the update table's column types, so they no longer hold
    // once the table changes.
    numeric_.clear();
    recheckEditable();
}

// Each change of the master's row settles this dataset's pending edit, then requeries with the
// master's field as the param; nothing happens while this dataset is closed. masterParam_ lets
// open, refresh and requery take the master's current value before loading.
void Dataset::setMaster(Dataset* master, const QString& masterField, const QString& param) {
    auto follow = [this, master, masterField, param] {
        if (!isOpen()) return;
        checkBrowseMode();
        setParam(param, master->field(masterField));
        requery();
    };
    connect(master, &Dataset::currentRowChanged, this, follow);
    // An editability rule may look at the master's row (a note's lines follow the note's status).
    connect(master, &Dataset::posted, this, &Dataset::recheckEditable);
    connect(master, &Dataset::fieldChanged, this, &Dataset::recheckEditable);
    connect(master, &Dataset::opened, this, &Dataset::recheckEditable);
    connect(master, &Dataset::closed, this, [this] {
        if (isOpen()) close();
    });
    masterParam_ = [master, masterField, param, this] { setParam(param, master->field(masterField)); };
}

// Picks one of the three ways of holding rows. The plain path reads every row before
// beginResetModel, so the model changes in a single reset.
void Dataset::load() {
    if (background_) return startBackground(statement_);
    if (keyed_) {
        // Only the keys are read: "select * from" needs to give no more than the key column.
        Statement st = statement_;
        static const QRegularExpression everyColumn(QStringLiteral("^\\s*select\\s+\\*\\s+from\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
        // Only the first line is rewritten, and only when it begins with "select * from". Other
        // statements must already give the key as their only column, because scanColumns reads
        // just that one.
        if (!st.lines.isEmpty())
            st.lines[0].replace(everyColumn, QStringLiteral("select %1 from").arg(quotedName(keyField_)));
        QVector<QVariant> keys;
        scanColumns(db_, st, {keyField_}, [&](const QVariant* v) {
            keys.append(v[0]);
            return true;
        });
        // Each row becomes a one-element vector holding its key. A row counts as fully read once
        // its size equals fields_.size().
        return adoptKeys(keys);
    }
    QSqlQuery q = exec(db_, statement_);
    QStringList names;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> r(rec.count());
        for (int i = 0; i < rec.count(); ++i) r[i] = q.value(i);
        rows << r;
    }
    beginResetModel();
    fields_ = names;
    rows_ = std::move(rows);
    keys_.clear();
    dirty_.clear();
    original_.clear();
    endResetModel();
}

// sumFields_ is replaced even when the mode does not change. Turning the mode off deletes the
// worker and the page store.
void Dataset::setBackgroundLoading(bool on, const QStringList& sumFields) {
    sumFields_ = sumFields;
    if (on == backgroundLoading()) return;
    if (!on) {
        delete background_;
        background_ = nullptr;
        paged_.reset();
        return;
    }
    paged_ = std::make_unique<PagedRows>();
    background_ = new BackgroundRows(this);
    connect(background_, &BackgroundRows::columnsKnown, this, [this](const QStringList& names) {
        beginResetModel();
        fields_ = names;
        paged_->setColumns(int(names.size()));
        endResetModel();
    });
    connect(background_, &BackgroundRows::pageArrived, this, [this](const std::shared_ptr<RowPage>& page) {
        if (page->rows == 0) return paged_->append(std::move(*page));  // texts only
        // The index of the first new row is taken before append, for beginInsertRows.
        const int first = paged_->count();
        beginInsertRows({}, first, first + page->rows - 1);
        paged_->append(std::move(*page));
        endInsertRows();
        // A slot of rowsInserted may have started another read meanwhile.
        if (current_ < 0 && count() > 0) {
            current_ = 0;
            emit currentRowChanged(current_);
        }
    });
    connect(background_, &BackgroundRows::totalsKnown, this, [this](const QHash<QString, Money>& totals) {
        totals_ = totals;
        totalsKnown_ = true;
        emit totalsChanged();
    });
    connect(background_, &BackgroundRows::finished, this, &Dataset::loaded);
    // A failed read closes the dataset before reporting, so no partial rows stay shown.
    connect(background_, &BackgroundRows::failed, this, [this](const QString& message) {
        close();
        emit loadFailed(message);
    });
}

// Returns false until the worker has sent totals, and also for a field that was not summed; *sum
// is written only on true. Field names are matched without regard to case.
bool Dataset::totalOf(const QString& field, Money* sum) const {
    if (!totalsKnown_) return false;
    for (auto it = totals_.cbegin(); it != totals_.cend(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0) {
            *sum = it.value();
            return true;
        }
    return false;
}

// Everything, totals included, is cleared in one reset before the worker starts. totalsChanged
// lets displays of totals go blank until the new totals arrive.
void Dataset::startBackground(const Statement& st) {
    beginResetModel();
    paged_->clear();
    rows_.clear();
    keys_.clear();
    dirty_.clear();
    original_.clear();
    totals_.clear();
    totalsKnown_ = false;
    endResetModel();
    emit totalsChanged();
    background_->start(db_, st, sumFields_);
}

void Dataset::adoptKeys(const QVector<QVariant>& keys) {
    // "where 0" gives the update table's column names and no rows. fields_ are therefore the
    // table's columns, not the statement's.
    QSqlQuery q = exec(db_, Statement{QStringLiteral("select * from %1 where 0").arg(quotedName(table_))});
    QStringList names;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    QVector<QVector<QVariant>> rows(keys.size());
    for (int i = 0; i < keys.size(); ++i) rows[i] = QVector<QVariant>{keys[i]};
    beginResetModel();
    fields_ = names;
    rows_ = std::move(rows);
    keys_.clear();
    dirty_.clear();
    original_.clear();
    endResetModel();
}

// A row from adoptKeys holds its key as its only element. A row from openWithKeys is empty and
// takes its key from keys_ at the same index. The row must be in range.
QVariant Dataset::unreadKey(int row) const {
    if (!rows_[row].isEmpty()) return rows_[row].value(0);
    return row < keys_.size() ? QVariant(qlonglong(keys_[row])) : QVariant();
}

// Keeps keys_ aligned with rows_ when a row is removed.
void Dataset::dropKeyOf(int row) {
    if (row >= 0 && row < keys_.size()) keys_.removeAt(row);
}

// An unread row gives its key without being fetched. A fully read row gives its key column, or an
// invalid value when the key field is not among the fields.
QVariant Dataset::keyAt(int row) const {
    if (row < 0 || row >= rows_.size()) return {};
    if (keyed_ && rows_[row].size() != fields_.size()) return unreadKey(row);
    const int k = fieldIndex(keyField_);
    return k < 0 ? QVariant() : rows_[row][k];
}

// Fetches up to 200 unread rows around the one asked for, starting 50 before it. For row 1000 of
// 5000 this gives first 950 and last 1150, and rows in that range that are already complete are
// skipped. The keys go to the query as one JSON array, which SQLite's json_each turns back into
// rows.
void Dataset::fetchRows(int row) const {
    if (!keyed_ || row < 0 || row >= rows_.size() || rows_[row].size() == fields_.size()) return;
    constexpr int kPage = 200;
    const int first = qMax(0, row - kPage / 4);
    const int last = qMin(int(rows_.size()), first + kPage);
    QJsonArray keys;
    QHash<QString, int> rowOfKey;
    for (int r = first; r < last; ++r) {
        if (rows_[r].size() == fields_.size()) continue;
        const QVariant key = unreadKey(r);
        keys.append(QJsonValue::fromVariant(key));
        rowOfKey.insert(key.toString(), r);
    }
    try {
        QSqlQuery q = exec(
            db_, Statement{QStringLiteral("select * from %1 where %2 in (select value from json_each(:keys))")
                               .arg(quotedName(table_), quotedName(keyField_))}
                     .bind(QStringLiteral("keys"),
                           QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact))));
        const int k = fieldIndex(keyField_);
        while (q.next()) {
            // take also removes the key, so whatever stays in rowOfKey afterwards are keys that no
            // row came back for.
            const int r = rowOfKey.take(q.value(k).toString());
            if (r < first) continue;
            QVector<QVariant> values(fields_.size());
            for (int i = 0; i < fields_.size(); ++i) values[i] = q.value(i);
            rows_[r] = std::move(values);
        }
        // Rows another copy of the program deleted meanwhile: empty but for the key.
        for (int r : std::as_const(rowOfKey)) {
            QVector<QVariant> values(fields_.size());
            values[k] = unreadKey(r);
            rows_[r] = std::move(values);
        }
    } catch (const DbError&) {
        // Left unread: the row shows empty and is tried again when next needed.
    }
}

// The pages overlap. After rows 0–199 are read, row 200 asks for 150–349, and 150–199 are skipped
// as already complete.
void Dataset::fetchAllRows() const {
    if (!keyed_) return;
    for (int r = 0; r < rows_.size(); ++r) fetchRows(r);
}

// The rows are known only by key until shown. The statement and params are stored so that a later
// refresh or requery can run them.
void Dataset::openWithKeys(const QStringList& lines, const QVariantMap& params, const QVector<qint64>& keys) {
    setStatement(lines);
    for (auto it = params.cbegin(); it != params.cend(); ++it) setParam(it.key(), it.value());
    QSqlQuery q = exec(db_, Statement{QStringLiteral("select * from %1 where 0").arg(quotedName(table_))});
    QStringList names;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    beginResetModel();
    fields_ = names;
    rows_ = QVector<QVector<QVariant>>(keys.size());  // empty rows: their keys are in keys_
    keys_ = keys;
    dirty_.clear();
    original_.clear();
    endResetModel();
    current_ = rows_.isEmpty() ? -1 : 0;
    setState(State::Browse);
    emit opened();
    emit currentRowChanged(current_);
}

// The master's value is set before loading. currentRowChanged follows opened, so listeners see the
// new rows first.
void Dataset::open() {
    if (masterParam_) masterParam_();
    load();
    current_ = rows_.isEmpty() ? -1 : 0;
    setState(State::Browse);
    emit opened();
    emit currentRowChanged(current_);
}

// Closing twice does nothing. Stopping the worker first keeps later pages from reaching the
// cleared store.
void Dataset::close() {
    if (state_ == State::Closed) return;
    if (background_) background_->stop();
    beginResetModel();
    if (paged_) paged_->clear();
    totalsKnown_ = false;
    rows_.clear();
    keys_.clear();
    fields_.clear();
    dirty_.clear();
    current_ = -1;
    endResetModel();
    setState(State::Closed);
    emit closed();
}

// Keeps the reader's place. The current row is found again by its key, or else the old index is
// clamped: row 7 of a result that now has 5 rows becomes row 4. Keyed rows are compared through
// keyAt, so unread rows are not fetched.
void Dataset::refresh() {
    if (!isOpen()) return open();
    checkBrowseMode();
    const QVariant key = keyField_.isEmpty() ? QVariant() : field(keyField_);
    const int oldRow = current_;
    if (masterParam_) masterParam_();
    load();
    setState(State::Browse);
    current_ = rows_.isEmpty() ? -1 : qBound(0, oldRow, int(rows_.size()) - 1);
    if (!key.isNull()) {
        const int k = fieldIndex(keyField_);
        for (int r = 0; r < rows_.size(); ++r)
            if ((keyed_ ? keyAt(r) : rows_[r][k]) == key) {
                current_ = r;
                break;
            }
    }
    emit opened();
    emit currentRowChanged(current_);
}

void Dataset::requery() {
    // Pending changes are settled only while open, then the view goes to the first row.
    if (isOpen()) checkBrowseMode();
    if (masterParam_) masterParam_();
    load();
    current_ = rows_.isEmpty() ? -1 : 0;
    setState(State::Browse);
    emit opened();
    emit currentRowChanged(current_);
}

// The search is linear and ignores case; with duplicate names the first one wins.
int Dataset::fieldIndex(const QString& field) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant Dataset::value(int row, const QString& field) const {
    const int c = fieldIndex(field);
    if (row < 0 || row >= count() || c < 0) return {};
    if (paged_) return paged_->value(row, c);
    // Reading a keyed row can run a query for its page.
    fetchRows(row);
    return rows_[row].value(c);
}

// Cached by lower-case name. A declared type containing REAL, INT, NUM or DOUBLE (for example
// INTEGER or NUMERIC(10,2)) counts as numeric. Without a declared type, the first non-null value
// decides, and a column with only nulls is cached as not numeric until setUpdateTable clears the
// cache.
bool Dataset::isNumericField(const QString& field) const {
    const QString key = field.toLower();
    if (auto it = numeric_.constFind(key); it != numeric_.constEnd()) return *it;
    bool numeric = false;
    bool known = false;
    if (!table_.isEmpty() && db_.isOpen()) {
        const QHash<QString, QString> types = columnTypes(db_, table_);
        if (auto it = types.constFind(key); it != types.constEnd()) {
            const QString type = it->toUpper();
            numeric = type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("INT")) ||
                      type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("DOUBLE"));
            known = true;
        }
    }
    if (!known) {
        const int c = fieldIndex(field);
        for (int row = 0; c >= 0 && row < count(); ++row) {
            const QVariant v = paged_ ? paged_->value(row, c) : rows_[row].value(c);
            if (v.isNull()) continue;
            const auto t = v.typeId();
            numeric = t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int;
            break;
        }
    }
    numeric_.insert(key, numeric);
    return numeric;
}

namespace {
bool isNumber(const QVariant& v) {
    const auto t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int ||
           t == QMetaType::ULongLong || t == QMetaType::UInt || t == QMetaType::Float;
}

// <0, 0, >0 like strcmp; Null before everything.
int compareValues(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        // Numbers of different types are compared as doubles, so 2 and 2.0 are equal.
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A number against text falls through to a locale-aware comparison of the two texts.
    return QString::localeAwareCompare(a.toString(), b.toString());
}
}  // namespace

// Paged rows are sorted by running the statement again, wrapped in a subquery with ORDER BY, and
// the current row is cleared. Other rows are sorted in memory after the pending edit is settled
// and every keyed row is fetched.
void Dataset::sortRows(const QString& field, Qt::SortOrder order) {
    const int c = fieldIndex(field);
    if (c < 0 || count() < 2) return;
    if (paged_) {
        // Millions of rows are not sorted here: the statement runs again in that order.
        Statement st = statement_;
        st.lines.prepend(QStringLiteral("SELECT * FROM ("));
        st.lines << QStringLiteral(") ORDER BY %1 %2")
                        .arg(quotedName(fields_[c]),
                             order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC"));
        startBackground(st);
        current_ = -1;
        emit currentRowChanged(current_);
        return;
    }
    checkBrowseMode();
    fetchAllRows();
    QVector<int> order_(rows_.size());
    for (int i = 0; i < order_.size(); ++i) order_[i] = i;
    // The indexes are sorted stably, so rows with equal values keep their order.
    std::stable_sort(order_.begin(), order_.end(), [&](int x, int y) {
        const int r = compareValues(rows_[x].value(c), rows_[y].value(c));
        return order == Qt::AscendingOrder ? r < 0 : r > 0;
    });
    QVector<QVector<QVariant>> sorted;
    sorted.reserve(rows_.size());
    QVector<qint64> sortedKeys;
    if (!keys_.isEmpty()) sortedKeys.reserve(rows_.size());
    int current = -1;
    for (int i = 0; i < order_.size(); ++i) {
        sorted << rows_[order_[i]];
        // keys_ is permuted along with rows_, so each empty row keeps its own key.
        if (!keys_.isEmpty()) sortedKeys << keys_.value(order_[i]);
        // The current row follows its record to its new place.
        if (order_[i] == current_) current = i;
    }
    beginResetModel();
    rows_ = std::move(sorted);
    keys_ = std::move(sortedKeys);
    current_ = current;
    endResetModel();
    emit currentRowChanged(current_);
}

// Moving to the current row succeeds at once, except in Insert when the current row is not the
// last one. Moving away first requires every editor to hand over. A modified row is then posted,
// unless it is an untouched insert or onLeaveModifiedRow answers false, in which case it is
// cancelled; with no callback the row is kept.
bool Dataset::setCurrentRow(int row) {
    if (row < 0 || row >= count()) return false;
    if (row == current_ && !(state_ == State::Insert && row != int(rows_.size()) - 1)) return true;
    if (!updateRecord()) return false;
    if (isModified()) {
        const bool keep = !isUntouchedInsert() && (onLeaveModifiedRow ? onLeaveModifiedRow() : true);
        if (keep)
            post();
        else
            cancel();
        // Cancelling an insert removes a row, so the target may now lie past the end and is
        // clamped.
        if (row >= rows_.size()) row = int(rows_.size()) - 1;
        if (row < 0) return false;
    }
    current_ = row;
    emit currentRowChanged(current_);
    return true;
}

// Searching by the key column reads keys without fetching rows; any other column has every keyed
// row fetched first. Values match when both are null, when they are equal, or when their texts
// match ignoring case, so 5 finds "5" and "abc" finds "ABC". The move goes through setCurrentRow,
// so the result is false when the current row cannot be left.
bool Dataset::locate(const QString& name, const QVariant& v) {
    const int c = fieldIndex(name);
    if (c < 0) return false;
    const bool byKey = keyed_ && name.compare(keyField_, Qt::CaseInsensitive) == 0;
    if (!byKey) fetchAllRows();
    for (int r = 0; r < count(); ++r) {
        const QVariant cell = byKey ? keyAt(r) : (paged_ ? paged_->value(r, c) : rows_[r].value(c));
        const bool equal = (cell.isNull() && v.isNull()) ||
                           (!cell.isNull() && !v.isNull() &&
                            (cell == v || cell.toString().compare(v.toString(), Qt::CaseInsensitive) == 0));
        if (equal) return setCurrentRow(r);
    }
    return false;
}

void Dataset::setState(State s) {
    if (state_ == s) return;
    state_ = s;
    emit stateChanged(s);
}

// Does nothing outside Browse. The copy in original_ lets cancel restore the row and lets post
// find it by its old key.
void Dataset::edit() {
    if (state_ == State::Closed) throw DbError(QStringLiteral("数据集 %1 没有打开").arg(name_));
    if (state_ != State::Browse) return;
    if (current_ < 0) throw DbError(QStringLiteral("没有可以修改的记录"));
    if (paged_) throw DbError(QStringLiteral("数据集 %1 是只读的").arg(name_));
    fetchRows(current_);
    original_ = rows_[current_];
    dirty_.clear();
    setState(State::Edit);
}

// Pending changes are settled before an empty row is added at the end. While the given values are
// set and onNewRecord runs, fillingDefaults_ keeps those columns out of touched_. A row holding
// only these defaults therefore counts as an untouched insert and is dropped when left.
void Dataset::append(const QVariantMap& values) {
    if (state_ == State::Closed) throw DbError(QStringLiteral("数据集 %1 没有打开").arg(name_));
    if (paged_) throw DbError(QStringLiteral("数据集 %1 是只读的").arg(name_));
    checkBrowseMode();
    const int row = int(rows_.size());
    beginInsertRows({}, row, row);
    rows_ << QVector<QVariant>(fields_.size());
    endInsertRows();
    dirty_.clear();
    touched_.clear();
    original_.clear();
    current_ = row;
    QScopedValueRollback defaults(fillingDefaults_, true);
    setState(State::Insert);
    emit currentRowChanged(current_);
    for (auto it = values.cbegin(); it != values.cend(); ++it) setField(it.key(), it.value());
    if (onNewRecord) onNewRecord();
}

// Setting a field in Browse enters Edit on the current row. Each set column is marked dirty, and
// in Insert it also counts as touched unless defaults are being filled.
void Dataset::setField(const QString& name, const QVariant& v) {
    const int c = fieldIndex(name);
    if (c < 0) throw DbError(QStringLiteral("数据集 %1 没有字段 %2").arg(name_, name));
    if (state_ == State::Browse) edit();
    if (current_ < 0) throw DbError(QStringLiteral("没有可以修改的记录"));
    fetchRows(current_);
    rows_[current_][c] = v;
    dirty_.insert(c);
    if (state_ == State::Insert && !fillingDefaults_) touched_.insert(c);
    emit dataChanged(index(current_, c), index(current_, c));
    emit fieldChanged(current_, fields_[c]);
}

// Only the dirty columns are returned, keyed by field name. The map keeps its keys sorted, which
// gives post a fixed column order.
QVariantMap Dataset::columnsOfRow(int row) const {
    QVariantMap m;
    for (int c : dirty_) m.insert(fields_[c], rows_[row][c]);
    return m;
}

// onBeforePost may drop the change, so isModified is checked again after it. An update binds each
// changed column as :v0, :v1 and so on, and finds the row by its key from original_, so a changed
// key still reaches the old row.
void Dataset::post() {
    if (!isModified()) return;
    if (onBeforePost) onBeforePost();
    if (!isModified()) return;  // the check dropped the change
    if (table_.isEmpty()) throw DbError(QStringLiteral("数据集 %1 是只读的").arg(name_));
    const int k = fieldIndex(keyField_);
    if (k < 0) throw DbError(QStringLiteral("数据集 %1 没有选出键字段 %2").arg(name_, keyField_));
    const int row = current_;
    const QVariantMap values = columnsOfRow(row);
    if (state_ == State::Edit) {
        if (!values.isEmpty()) {
            Statement st;
            QStringList sets;
            int i = 0;
            for (auto it = values.cbegin(); it != values.cend(); ++it, ++i) {
                sets << QStringLiteral("%1=:v%2").arg(quotedName(it.key())).arg(i);
                st.bind(QStringLiteral("v%1").arg(i), it.value());
            }
            st.line(QStringLiteral("update %1 set %2").arg(quotedName(table_), sets.join(QLatin1Char(','))));
            st.line(QStringLiteral("where %1=:rowkey").arg(quotedName(keyField_)));
            st.bind(QStringLiteral("rowkey"), original_.isEmpty() ? rows_[row][k] : original_[k]);
            exec(db_, st);
        }
    } else {
        Statement st;
        QStringList cols, marks;
        int i = 0;
        for (auto it = values.cbegin(); it != values.cend(); ++it, ++i) {
            // A null key is left out so that the database assigns one, and insertedKey then reads
            // it back. The counter still advances, so {id: null, name: "x"} gives "(name) values
            // (:v1)", which matches its binding.
            if (it.key().compare(keyField_, Qt::CaseInsensitive) == 0 && it.value().isNull()) continue;
            cols << quotedName(it.key());
            marks << QStringLiteral(":v%1").arg(i);
            st.bind(QStringLiteral("v%1").arg(i), it.value());
        }
        if (cols.isEmpty())
            st.line(QStringLiteral("insert into %1 default values").arg(quotedName(table_)));
        else
            st.line(QStringLiteral("insert into %1 (%2) values (%3)")
                        .arg(quotedName(table_), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        QSqlQuery q = exec(db_, st);
        if (rows_[row][k].isNull()) {
            rows_[row][k] = insertedKey(db_, q);
            emit dataChanged(index(row, k), index(row, k));
        }
    }
    dirty_.clear();
    touched_.clear();
    original_.clear();
    setState(State::Browse);
    emit posted(row);
}

// Cancelling an insert removes the row and resets the current row; cancelling an edit restores the
// row from original_. In Browse it does nothing.
void Dataset::cancel() {
    if (state_ == State::Insert) {
        const int row = current_;
        // Out of Insert before the row goes, so that a view moving its current row while the row is
        // removed cannot post the row being dropped.
        dirty_.clear();
        touched_.clear();
        state_ = State::Browse;
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        dropKeyOf(row);
        current_ = rows_.isEmpty() ? -1 : qMin(row, int(rows_.size()) - 1);
        endRemoveRows();
        emit stateChanged(state_);
        emit currentRowChanged(current_);
        return;
    }
    if (state_ == State::Edit) {
        rows_[current_] = original_;
        emit dataChanged(index(current_, 0), index(current_, columnCount() - 1));
        dirty_.clear();
        original_.clear();
        setState(State::Browse);
        emit currentRowChanged(current_);
    }
}

// An unsaved insert is only cancelled. A pending edit is cancelled before the row is deleted by
// its key in the table, and then removed from the model. Throws when there is no current row, no
// update table or no key field.
void Dataset::remove() {
    if (state_ == State::Insert) return cancel();
    if (current_ < 0) throw DbError(QStringLiteral("没有可以删除的记录"));
    if (state_ == State::Edit) cancel();
    if (table_.isEmpty()) throw DbError(QStringLiteral("数据集 %1 是只读的").arg(name_));
    const int k = fieldIndex(keyField_);
    if (k < 0) throw DbError(QStringLiteral("数据集 %1 没有选出键字段 %2").arg(name_, keyField_));
    exec(db_,
         Statement{
             QStringLiteral("delete from %1 where %2=:rowkey").arg(quotedName(table_), quotedName(keyField_))}
             .bind(QStringLiteral("rowkey"), keyAt(current_)));
    const int row = current_;
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    dropKeyOf(row);
    current_ = rows_.isEmpty() ? -1 : qMin(row, int(rows_.size()) - 1);
    endRemoveRows();
    emit removed();
    emit currentRowChanged(current_);
}

// A flat table: valid parents have no children.
int Dataset::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}
int Dataset::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(fields_.size());
}

// Only the display and edit roles carry values, and reading a keyed row may fetch its page.
QVariant Dataset::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || idx.row() >= count() || idx.column() >= fields_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (paged_) return paged_->value(idx.row(), idx.column());
        fetchRows(idx.row());
        return rows_[idx.row()].value(idx.column());
    }
    return {};
}

// Editing another row first moves to it, which may post or cancel the row being left. In a numeric
// field typed text is converted: blank gives null, "12.5" gives 12.5 and "abc" is refused.
bool Dataset::setData(const QModelIndex& idx, const QVariant& v, int role) {
    if (role != Qt::EditRole || !idx.isValid() || isReadOnly()) return false;
    if (idx.row() != current_ && !setCurrentRow(idx.row())) return false;
    fetchRows(idx.row());
    QVariant stored = v;
    if (isNumericField(fields_[idx.column()]) && v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            stored = QVariant();
        else {
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (!ok) return false;
            stored = d;
        }
    }
    // An unchanged value, matching in both value and nullness, returns true without entering Edit.
    if (rows_[idx.row()][idx.column()] == stored &&
        stored.isNull() == rows_[idx.row()][idx.column()].isNull())
        return true;
    setField(fields_[idx.column()], stored);
    return true;
}

// Every cell is editable exactly while the dataset is not read-only.
Qt::ItemFlags Dataset::flags(const QModelIndex& idx) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(idx);
    if (idx.isValid() && !isReadOnly()) f |= Qt::ItemIsEditable;
    return f;
}

// Column headers are the field names as the statement or table gave them.
QVariant Dataset::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < fields_.size())
        return fields_[section];
    return QAbstractTableModel::headerData(section, o, role);
}

}  // namespace data
