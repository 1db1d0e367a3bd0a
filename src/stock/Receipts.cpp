/*
 * Numbers, posts, deletes and copies purchase receipts (headers in purm, lines in purd, joined by
 * 单据编号) and drives the receipt window through ReceiptBook. Numbers take the form JH, yyyyMM, four
 * digits; they are drawn from the single counter row in djno inside a write transaction, so the
 * counter update and any insert that uses it go together. Posting marks the header 过账 and adds
 * each line's quantity to sp.库存. ReceiptBook pairs the header dataset jhmqry with the line dataset
 * jhdqry, which is read by the header's number. Its before-post checks refuse changes to posted
 * receipts and carry lines along when a receipt is renumbered. Line amounts are recomputed as
 * their inputs change.
 */
#include "stock/Receipts.h"

#include "data/Dataset.h"
#include "data/DateText.h"
#include "data/Environment.h"
#include "data/Transaction.h"

namespace stock {

namespace {

const QString kMonthFull = QStringLiteral("本月的进货单已满 9999 张，不能再生成新的进货编号！");

// Null and anything that does not convert to a number count as 0, so a blank price yields an
// amount of 0 rather than an error.
double number(const QVariant& v) {
    if (v.isNull()) return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

// A discount of Null, "" or "  " counts as empty; lineAmount then leaves the amount undiscounted.
bool isEmptyValue(const QVariant& v) {
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// The number drawing itself; the caller holds the write transaction.
QString drawInside(const QSqlDatabase& db) {
    // Only the row with the lowest id acts as the counter; a missing row stops the draw before
    // anything is written.
    const auto counters = data::rows(
        db, data::Statement{QStringLiteral("select id, 进仓单日期, 进仓单号 from djno order by id limit 1")});
    if (counters.isEmpty()) throw Refusal(QStringLiteral("单据编号表 djno 中没有记录，不能生成进货编号！"));
    const QVariantMap& row = counters.first();
    const QDate today = data::today();
    const QString period = today.toString(QStringLiteral("yyyyMM"));

    // Starts from the stored counter plus one; this stands when the stored period is this month
    // and nothing today sits higher.
    qint64 counter = row.value(QStringLiteral("进仓单号")).toLongLong() + 1;
    // A stored period other than this month's yyyyMM restarts the sequence at 1.
    if (data::textOf(row.value(QStringLiteral("进仓单日期"))).trimmed() != period) {
        counter = 1;
    } else {
        // Max is taken over the texts of today's receipts only; its last four characters give the
        // sequence used highest today.
        const QVariant highest =
            data::scalar(db, data::Statement{QStringLiteral("SELECT Max(单据编号) AS djbh FROM purm"),
                                             QStringLiteral(" WHERE purm.日期=:today")}
                                 .bind(QStringLiteral("today"), data::isoDate(today)));
        if (!highest.isNull()) {
            const QString tail = highest.toString().right(4);
            // The tail must be exactly four digits, else the draw is refused; for example a
            // highest number ending in "12A4" stops it.
            bool ok = tail.size() == 4;
            for (QChar c : tail) ok = ok && c.isDigit();
            if (!ok)
                throw Refusal(
                    QStringLiteral("今天最大的进货编号“%"
                                   "1”的末四位不是数字，不能生成新的进货编号！请先改正这张进货单的编号。")
                        .arg(highest.toString()));
            // Never behind the counter: numbers drawn but not saved yet stay taken, so two draws in
            // a row (or two copies) never give the same number.
            counter = qMax(counter, tail.toLongLong() + 1);
        }
    }
    // A number typed by hand (or an older receipt re-dated today) may already carry the next
    // sequence: skip it rather than hand out a number the store refuses.
    while (counter <= 9999 && receiptNumberTaken(db, receiptNumber(today, int(counter)))) ++counter;
    if (counter > 9999) throw Refusal(kMonthFull);

    // The counter row records this month and the number handed out, so the next draw starts one
    // past it even if this receipt is never saved.
    data::exec(db, data::Statement{QStringLiteral("update djno set 进仓单日期=:p, 进仓单号=:k"),
                                   QStringLiteral("where id=:id")}
                       .bind(QStringLiteral("p"), period)
                       .bind(QStringLiteral("k"), counter)
                       .bind(QStringLiteral("id"), row.value(QStringLiteral("id"))));
    return receiptNumber(today, int(counter));
}

}  // namespace

// Sequence 7 gives "JH", the month as yyyyMM, then "0007"; 0 or 10000 is refused with the
// month-full message.
QString receiptNumber(const QDate& month, int sequence) {
    if (sequence < 1 || sequence > 9999) throw Refusal(kMonthFull);
    return QStringLiteral("JH") + month.toString(QStringLiteral("yyyyMM")) +
           QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0'));
}

// Runs drawInside in its own write transaction; copyReceipt calls drawInside directly because it
// already holds one.
QString drawReceiptNumber(const QSqlDatabase& db) {
    return data::inWriteTransaction(db, [&] { return drawInside(db); });
}

// Discount is a percentage of price times quantity: 3 at 10 with 折扣 90 gives 27, with 折扣 empty 30.
double lineAmount(const QVariant& quantity, const QVariant& price, const QVariant& discount) {
    const double gross = number(price) * number(quantity);
    if (isEmptyValue(discount)) return gross;
    return number(discount) * gross / 100.0;
}

bool receiptNumberTaken(const QSqlDatabase& db, const QString& receipt, const QVariant& exceptId) {
    data::Statement st{QStringLiteral("select count(*) from purm where 单据编号=:bh")};
    st.bind(QStringLiteral("bh"), receipt);
    // A Null exceptId checks every receipt; a row key leaves that receipt out, so a header can
    // keep its own number.
    if (!exceptId.isNull()) st.line(QStringLiteral("and id<>:id")).bind(QStringLiteral("id"), exceptId);
    return data::scalar(db, st).toInt() > 0;
}

QVariant storedStatus(const QSqlDatabase& db, const QString& receipt) {
    const auto found =
        data::rows(db, data::Statement{QStringLiteral("select 状态 from purm where 单据编号=:bh")}.bind(
                           QStringLiteral("bh"), receipt));
    // An invalid result means no such receipt; a found receipt with Null status gives an empty
    // text, which is still valid.
    if (found.isEmpty()) return {};
    return data::textOf(found.first().value(QStringLiteral("状态")));
}

void postReceipt(const QSqlDatabase& db, const QString& receipt) {
    data::inWriteTransaction(db, [&] {
        const QVariant status = storedStatus(db, receipt);
        // The status is read inside the transaction, so a receipt posted in between is caught as
        // posted twice.
        if (!status.isValid()) throw Refusal(QStringLiteral("没有找到进货单 %1，不能过账！").arg(receipt));
        if (status.toString() == kPosted) throw Refusal(kPostedTwice);
        // The header is marked 过账 before the stock changes, all within the same transaction.
        data::exec(db, data::Statement{QStringLiteral("update purm set 状态=:zt where 单据编号=:bh")}
                           .bind(QStringLiteral("zt"), kPosted)
                           .bind(QStringLiteral("bh"), receipt));
        const auto lines = data::rows(db, data::Statement{QStringLiteral("select 商品编号,数量 from purd"),
                                                          QStringLiteral("where 单据编号=:bh order by ID")}
                                              .bind(QStringLiteral("bh"), receipt));
        for (const QVariantMap& line : lines) {
            const QVariant quantity = line.value(QStringLiteral("数量"));
            if (quantity.isNull()) continue;  // an empty quantity adds nothing (and must not null the stock)
            // Adds the line's quantity to the stock of the good with that 商品编号; Nz treats a Null
            // stock as 0.
            data::exec(db, data::Statement{QStringLiteral("update sp set 库存=Nz(库存,0)+:sl"),
                                           QStringLiteral("where 商品编号=:spbh")}
                               .bind(QStringLiteral("sl"), number(quantity))
                               .bind(QStringLiteral("spbh"), line.value(QStringLiteral("商品编号"))));
        }
    });
}

void deleteReceipt(const QSqlDatabase& db, const QString& receipt) {
    data::inWriteTransaction(db, [&] {
        if (storedStatus(db, receipt).toString() == kPosted) throw Refusal(kPostedNotDeletable);
        // Lines go first, then the header. An unknown number has an empty status, passes the check
        // and deletes nothing.
        data::exec(
            db,
            data::Statement{QStringLiteral("delete from purd"), QStringLiteral("where 单据编号=:djno")}.bind(
                QStringLiteral("djno"), receipt));
        data::exec(db, data::Statement{QStringLiteral("delete from purm where 单据编号=:djno")}.bind(
                           QStringLiteral("djno"), receipt));
    });
}

// The copy takes warehouse and supplier from the header, today's date and the given user; 状态 is
// not set by this insert. The lines are copied in ID order. Drawing the number in the same
// transaction keeps the counter and the new rows together.
QString copyReceipt(const QSqlDatabase& db, const QString& from, const QString& user) {
    return data::inWriteTransaction(db, [&] {
        const auto header = data::rows(
            db, data::Statement{QStringLiteral("select 仓库名称, 供应商 from purm where 单据编号=:o")}.bind(
                    QStringLiteral("o"), from));
        if (header.isEmpty()) throw Refusal(QStringLiteral("没有找到进货单 %1，不能复制！").arg(from));
        const QString copy = drawInside(db);
        data::exec(
            db, data::Statement{QStringLiteral("insert into purm (单据编号, 日期, 工号, 仓库名称, 供应商)"),
                                QStringLiteral("values (:bh, :rq, :gh, :ck, :gys)")}
                    .bind(QStringLiteral("bh"), copy)
                    .bind(QStringLiteral("rq"), data::isoDate(data::today()))
                    .bind(QStringLiteral("gh"), user)
                    .bind(QStringLiteral("ck"), header.first().value(QStringLiteral("仓库名称")))
                    .bind(QStringLiteral("gys"), header.first().value(QStringLiteral("供应商"))));
        data::exec(
            db,
            data::Statement{
                QStringLiteral("insert into purd "
                               "(单据编号,商品编号,名称,单位,数量,进价,折扣,金额,规格型号,类别,产地,备注)"),
                QStringLiteral("select :bh as 单据编号,purd.商品编号,purd.名称,purd.单位,purd.数量,purd.进价,"
                               "purd.折扣,purd.金额,purd.规格型号,purd.类别,purd.产地,purd.备注 from purd"),
                QStringLiteral("where purd.单据编号=:dno order by ID")}
                .bind(QStringLiteral("bh"), copy)
                .bind(QStringLiteral("dno"), from));
        return copy;
    });
}

// The text wrapped in % is bound to all six placeholders; the caller copies the lines and
// parameters onto jhmqry.
data::Statement searchStatement(const QString& text) {
    data::Statement st{
        QStringLiteral("select * from purm"),
        QStringLiteral("where 日期 like :rq or 单据编号 like :djbh or 供应商 like :gys or 仓库名称 like "
                       ":ckmc or 工号 like :gh or 状态 like :zt"),
        QStringLiteral("ORDER BY 单据编号")};
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    for (const char* p : {"rq", "djbh", "gys", "ckmc", "gh", "zt"}) st.bind(QLatin1String(p), pattern);
    return st;
}

// --- ReceiptBook ----------------------------------------------------------------------------------

namespace {
const QString kAllReceipts = QStringLiteral("select * from purM");
const QString kPostedUnchangeable = QStringLiteral("此进货单已经过账,不能再修改!");
const QString kNoReceipt = QStringLiteral("请先增加或选择一张进货单！");
}  // namespace

// All four datasets are children of this object and share db; jhdqry is bound to jhmqry by 单据编号.
ReceiptBook::ReceiptBook(const QSqlDatabase& db, QObject* parent)
    : QObject(parent),
      jhmqry(new data::Dataset(QStringLiteral("jhmqry"), this)),
      jhdqry(new data::Dataset(QStringLiteral("jhdqry"), this)),
      ckqry(new data::Dataset(QStringLiteral("ckqry"), this)),
      gysqry(new data::Dataset(QStringLiteral("gysqry"), this)),
      db_(db) {
    for (auto* d : {jhmqry, jhdqry, ckqry, gysqry}) d->setDatabase(db);
    jhmqry->setStatement({kAllReceipts});
    jhmqry->setUpdateTable(QStringLiteral("purm"), QStringLiteral("id"));
    jhdqry->setStatement({QStringLiteral("select * from purD where 单据编号=:单据编号")});
    jhdqry->setUpdateTable(QStringLiteral("purd"), QStringLiteral("ID"));
    jhdqry->setMaster(jhmqry, QStringLiteral("单据编号"), QStringLiteral("单据编号"));
    ckqry->setStatement({QStringLiteral("select distinct 仓库名称 from purm order by 仓库名称")});
    gysqry->setStatement({QStringLiteral("select distinct 供应商 from purm order by 供应商")});

    // These checks run before every post of a header or line; a thrown Refusal leaves the row
    // pending.
    jhmqry->onBeforePost = [this] { checkHeader(); };
    jhdqry->onBeforePost = [this] { checkLine(); };
    // A posted receipt is final: its lines take no typing. Asked again whenever the receipt moves,
    // is read again or changes.
    jhdqry->setEditableWhen([this] { return jhmqry->text(QStringLiteral("状态")) != kPosted; });
    // After a header is posted, the lines may need re-reading under a changed number;
    // receiptChanged is emitted on every header move, state change, field change and post.
    connect(jhmqry, &data::Dataset::posted, this, &ReceiptBook::linesFollowNumber);

    connect(jhdqry, &data::Dataset::fieldChanged, this,
            [this](int row, const QString& field) { recomputeAmount(row, field); });
    connect(jhmqry, &data::Dataset::currentRowChanged, this, &ReceiptBook::receiptChanged);
    connect(jhmqry, &data::Dataset::stateChanged, this, &ReceiptBook::receiptChanged);
    connect(jhmqry, &data::Dataset::fieldChanged, this, &ReceiptBook::receiptChanged);
    connect(jhmqry, &data::Dataset::posted, this, &ReceiptBook::receiptChanged);
}

void ReceiptBook::openMissing() {
    if (!jhmqry->isOpen()) jhmqry->open();
    if (!jhdqry->isOpen()) jhdqry->open();
}

void ReceiptBook::refillLookups() {
    ckqry->requery();
    gysqry->requery();
}

// The number as stored in purm for a row key; a Null key, as with an unsaved receipt, gives an
// empty text.
QString ReceiptBook::storedNumberOf(const QVariant& id) const {
    if (id.isNull()) return {};
    return data::textOf(
        data::scalar(db_, data::Statement{QStringLiteral("select 单据编号 from purm where id=:id")}.bind(
                              QStringLiteral("id"), id)));
}

QString ReceiptBook::storedNumber() const {
    if (jhmqry->currentRow() < 0) return {};
    return storedNumberOf(jhmqry->field(QStringLiteral("id")));
}

// A row counts as new while it is being inserted or has no row key yet; no current row is never
// new.
bool ReceiptBook::isNew() const {
    return jhmqry->currentRow() >= 0 &&
           (jhmqry->state() == data::Dataset::State::Insert || jhmqry->field(QStringLiteral("id")).isNull());
}

// Reads 状态 from purm rather than from the dataset row, so a posting made elsewhere is seen.
bool ReceiptBook::isPosted() const {
    if (jhmqry->currentRow() < 0 || isNew()) return false;
    const QVariant status =
        data::scalar(db_, data::Statement{QStringLiteral("select 状态 from purm where id=:id")}.bind(
                              QStringLiteral("id"), jhmqry->field(QStringLiteral("id"))));
    return data::textOf(status) == kPosted;
}

void ReceiptBook::checkHeader() {
    const QVariant id = jhmqry->field(QStringLiteral("id"));
    // A row without a key is new and cannot be posted, so only stored rows are looked up.
    if (!id.isNull() && isPosted()) {
        jhmqry->cancel();  // nothing of a posted receipt changes
        throw Refusal(kPostedUnchangeable);
    }
    const QString raw = jhmqry->text(QStringLiteral("单据编号"));
    const QString receipt = raw.trimmed();
    if (receipt.isEmpty()) throw Refusal(QStringLiteral("进货编号不能为空！"));
    // The trimmed number is written back into the row, so the stored number has no edge spaces.
    if (receipt != raw) jhmqry->setField(QStringLiteral("单据编号"), receipt);
    const QString dateText = jhmqry->text(QStringLiteral("日期")).trimmed();
    if (!dateText.isEmpty()) {
        QString iso;
        try {
            // Any accepted typed date is stored as ISO text; a date that does not parse is refused
            // with the parser's message.
            iso = data::isoDate(data::requireUserDate(QStringLiteral("日期"), dateText));
        } catch (const data::DbError& e) {
            throw Refusal(e.text());
        }
        if (iso != jhmqry->text(QStringLiteral("日期"))) jhmqry->setField(QStringLiteral("日期"), iso);
    }
    // Passing the row's own key lets a header keep its number on a later save.
    if (receiptNumberTaken(db_, receipt, id))
        throw Refusal(
            QStringLiteral("进货编号 %1 已经有另一张进货单在用，不能重复！请换一个编号。").arg(receipt));
    // The lines belong to the receipt by its number: a renumbered receipt takes them along, together
    // with its own new number (the rest of the header follows right after).
    const QString old = storedNumberOf(id);
    // Renumbering writes both tables at once: the header and every line under the old number take
    // the new one before the dataset writes the rest of the header.
    if (!old.isEmpty() && old != receipt)
        data::inWriteTransaction(db_, [&] {
            data::exec(db_, data::Statement{QStringLiteral("update purm set 单据编号=:bh where id=:id")}
                                .bind(QStringLiteral("bh"), receipt)
                                .bind(QStringLiteral("id"), id));
            data::exec(db_,
                       data::Statement{QStringLiteral("update purd set 单据编号=:bh where 单据编号=:old")}
                           .bind(QStringLiteral("bh"), receipt)
                           .bind(QStringLiteral("old"), old));
        });
}

void ReceiptBook::checkLine() {
    if (jhmqry->currentRow() < 0) throw Refusal(kNoReceipt);
    if (isPosted()) {
        jhdqry->cancel();
        throw Refusal(kPostedUnchangeable);
    }
    // The line takes the number stored in purm, not the one typed in the header, so a header not
    // yet saved has no number to give.
    const QString receipt = storedNumber();
    if (receipt.isEmpty()) throw Refusal(kNoReceipt);
    if (jhdqry->text(QStringLiteral("单据编号")) != receipt)
        jhdqry->setField(QStringLiteral("单据编号"), receipt);
}

void ReceiptBook::linesFollowNumber() {
    // A renumbered receipt: its lines are read under the new number (a pending line goes first).
    const QString receipt = jhmqry->text(QStringLiteral("单据编号"));
    // Nothing to do when lines are closed or already read under this number.
    if (!jhdqry->isOpen() || data::textOf(jhdqry->param(QStringLiteral("单据编号"))) == receipt) return;
    // Settles a pending line first, so the re-read does not throw away typing.
    jhdqry->checkBrowseMode();
    jhdqry->setParam(QStringLiteral("单据编号"), receipt);
    jhdqry->refresh();
}

void ReceiptBook::addReceipt(const QString& user) {
    openMissing();
    // The number is drawn and the counter advanced before the row exists; cancelling the new
    // receipt leaves that number unused.
    const QString drawn = drawReceiptNumber(db_);
    jhmqry->append({{QStringLiteral("单据编号"), drawn},
                    {QStringLiteral("工号"), user},
                    {QStringLiteral("日期"), data::isoDate(data::today())}});
}

// Posting only a changed header avoids running checkHeader on an unchanged one.
void ReceiptBook::saveHeader() {
    if (jhmqry->isModified()) jhmqry->post();
}

void ReceiptBook::save() {
    // Header first: checkLine needs the receipt's stored number, which a new header gets only once
    // saved.
    saveHeader();
    jhdqry->checkBrowseMode();
}

void ReceiptBook::post() {
    if (jhmqry->currentRow() < 0) throw Refusal(QStringLiteral("没有可以过账的进货单！"));
    if (isPosted()) throw Refusal(kPostedTwice);
    save();  // what is posted is what the user sees
    // The key is kept before posting, so standOn can find the receipt again after the re-read.
    const QVariant id = jhmqry->field(QStringLiteral("id"));
    postReceipt(db_, storedNumber());
    standOn(id);
}

void ReceiptBook::removeReceipt() {
    if (jhmqry->currentRow() < 0) return;
    // An unsaved receipt has nothing in the database: cancelling the pending rows removes it.
    if (isNew()) {
        if (jhdqry->isModified()) jhdqry->cancel();
        jhmqry->cancel();
        return;
    }
    if (isPosted()) throw Refusal(kPostedNotDeletable);
    if (jhdqry->isModified()) jhdqry->cancel();
    if (jhmqry->isModified()) jhmqry->cancel();  // the receipt goes: its unsaved changes with it
    // Deletes by the stored number, not the one typed in the row, after discarding unsaved edits.
    deleteReceipt(db_, storedNumber());
    jhmqry->refresh();
}

QString ReceiptBook::copy(const QString& user) {
    if (jhmqry->currentRow() < 0) throw Refusal(QStringLiteral("没有可以复制的进货单！"));
    save();
    const QString copied = copyReceipt(db_, storedNumber(), user);
    // Finds the copy's key by its number, so the window moves to the new receipt.
    standOn(data::scalar(db_, data::Statement{QStringLiteral("select id from purm where 单据编号=:bh")}.bind(
                                  QStringLiteral("bh"), copied)));
    return copied;
}

// Re-reads the headers and moves to the row with this key. If a search hides it, the search is
// dropped, the list re-read in full and the move tried again; otherwise it refuses.
void ReceiptBook::standOn(const QVariant& id) {
    jhmqry->refresh();
    if (jhmqry->locateKey(id)) return;
    if (searching_) {
        jhmqry->setStatement({kAllReceipts});
        searching_ = false;
        emit searchCleared();
        jhmqry->requery();
        if (jhmqry->locateKey(id)) return;
    }
    throw Refusal(QStringLiteral("没有找到刚才处理的进货单，它可能已被另一台电脑删除。"));
}

void ReceiptBook::addLine() {
    openMissing();
    if (jhmqry->currentRow() < 0) throw Refusal(kNoReceipt);
    // A posted receipt takes no new lines; this is silent, unlike removeLine.
    if (isPosted()) return;
    // Saves the header so a new receipt has a stored number for the line to carry.
    saveHeader();
    jhdqry->append({{QStringLiteral("单据编号"), storedNumber()}});
}

void ReceiptBook::removeLine() {
    // Posted receipts refuse removal even when there is no current line.
    if (isPosted()) throw Refusal(kPostedLineNotDeletable);
    if (jhdqry->currentRow() < 0) return;
    jhdqry->remove();
}

void ReceiptBook::fillLineFromGood(const QVariantMap& good) {
    if (jhmqry->currentRow() < 0 || isPosted()) return;
    // With no current line a line is added; an unchanged current line is put into edit so the
    // fields can be set.
    if (jhdqry->currentRow() < 0)
        addLine();
    else if (!jhdqry->isModified())
        jhdqry->edit();
    // Looks up the good's fields without regard to case; a field missing from good is set to Null
    // on the line.
    auto valueOf = [&good](const QString& field) {
        for (auto it = good.cbegin(); it != good.cend(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0) return it.value();
        return QVariant();
    };
    for (const char* field : {"商品编号", "名称", "类别", "规格型号", "单位", "进价", "折扣", "产地"})
        jhdqry->setField(QString::fromUtf8(field), valueOf(QString::fromUtf8(field)));
}

void ReceiptBook::search(const QString& text) {
    const data::Statement st = searchStatement(text);
    jhmqry->setStatement(st.lines);
    for (auto it = st.params.cbegin(); it != st.params.cend(); ++it) jhmqry->setParam(it.key(), it.value());
    // Marks that a search narrows the list, so standOn knows it may clear it.
    searching_ = true;
    jhmqry->requery();
}

void ReceiptBook::recomputeAmount(int row, const QString& field) {
    // Setting 金额 raises fieldChanged again; computing_ stops that re-entry, and rows other than
    // the current one are ignored.
    if (computing_ || row != jhdqry->currentRow()) return;
    static const QStringList inputs{QStringLiteral("数量"), QStringLiteral("进价"), QStringLiteral("折扣")};
    // Only 数量, 进价 and 折扣 feed the amount, matched without regard to case.
    if (!inputs.contains(field, Qt::CaseInsensitive)) return;
    computing_ = true;
    try {
        jhdqry->setField(QStringLiteral("金额"), lineAmount(jhdqry->field(QStringLiteral("数量")),
                                                            jhdqry->field(QStringLiteral("进价")),
                                                            jhdqry->field(QStringLiteral("折扣"))));
    } catch (...) {
        // The flag is cleared before rethrowing, so a failed write does not block later
        // recomputes.
        computing_ = false;
        throw;
    }
    computing_ = false;
}

}  // namespace stock
