/*
 * Turns a customer's delivery list into a stored note. issueNote runs every step in one write
 * transaction: it settles the number, SaveDeliveryNote checks it again and copies the list rows
 * with a quantity into shdsp, then inserts the header into shd with the list total, the stock is
 * lowered when asked for, and the list's quantities are emptied last. The order is needed: the
 * stock deduction and the total both read cust_sp, which ClearListQuantities empties.
 */
#include "notes/Issuing.h"

#include "data/DateText.h"
#include "data/DbError.h"
#include "data/Sql.h"
#include "data/Transaction.h"
#include "notes/NoteNumbering.h"

namespace notes {

QList<QVariantMap> rowsToDeliver(const QSqlDatabase& db, const QString& customer, IssueMode mode) {
    data::Statement st{
        QStringLiteral("select * from cust_sp where (cust_sp.数量>0) and (cust_sp.客户名称=:kmc)")};
    // The order by line follows the where clause, so only print now gets the goods-code order.
    if (mode == IssueMode::PrintNow) st.line(QStringLiteral("order by cust_sp.商品编号"));
    st.bind(QStringLiteral("kmc"), customer);
    return data::rows(db, st);
}

QString numberRefusal(const QSqlDatabase& db, const QString& typed) {
    // The empty check and the lookup both use the normalized form, so a typed variant of a stored
    // number is refused like the number itself.
    const QString number = normalizedNoteNumber(typed);
    if (number.isEmpty()) return QStringLiteral("送货单号不能为空，请填写送货单号!");
    const int stored =
        data::scalar(db, data::Statement{QStringLiteral("select count(*) from shd where 送货单号=:sno")}.bind(
                             QStringLiteral("sno"), number))
            .toInt();
    if (stored > 0) return QStringLiteral("送货单号 %1 已经有送货单了，请换一个送货单号!").arg(number);
    return {};
}

data::Money listTotal(const QSqlDatabase& db, const QString& customer) {
    const auto amounts = data::rows(
        db, data::Statement{QStringLiteral("select 金额 from cust_sp where cust_sp.客户名称=:kmc")}.bind(
                QStringLiteral("kmc"), customer));
    data::Money total;
    // Every row of the list counts, so this has to be read before ClearListQuantities sets 金额 to
    // null.
    for (const QVariantMap& r : amounts) total += data::Money::fromVariant(r.value(QStringLiteral("金额")));
    return total;
}

void DeductStock(const QSqlDatabase& db, const QList<QVariantMap>& lines) {
    for (const QVariantMap& line : lines) {
        // ifnull makes an empty stock start from 0. A good on two lines is lowered twice, once by
        // each line's 数量.
        data::exec(db, data::Statement{QStringLiteral("update sp set 库存=ifnull(库存,0)-:sl"),
                                       QStringLiteral("where 商品编号=:spbh")}
                           .bind(QStringLiteral("sl"), line.value(QStringLiteral("数量")))
                           .bind(QStringLiteral("spbh"), line.value(QStringLiteral("商品编号"))));
    }
}

void ClearListQuantities(const QSqlDatabase& db, const QString& customer) {
    // This touches every row of the customer, so a row that carried an amount without a quantity
    // loses that amount too.
    data::exec(db,
               data::Statement{
                   QStringLiteral("UPDATE cust_sp SET 数量 =null, 金额 =null WHERE cust_sp.客户名称=:kfmc")}
                   .bind(QStringLiteral("kfmc"), customer));
}

void SaveDeliveryNote(const QSqlDatabase& db, const NoteHeader& typed, const IssueContext& context) {
    // Checked again here: another copy of the program may have stored the number since it was proposed.
    const QString refusal = numberRefusal(db, typed.number);
    if (!refusal.isEmpty()) throw data::DbError(refusal);
    // The header is copied so that the caller's text stays as typed, while the note is stored
    // under the normalized number.
    NoteHeader h = typed;
    h.number = normalizedNoteNumber(typed.number);

    // insert ... select copies the same rows that rowsToDeliver finds and stamps each one with the
    // note's number through :sno.
    data::exec(db,
               data::Statement{
                   QStringLiteral("insert into shdsp (商品编号, 名称, 规格型号, 产地, 单位, 数量, 售价, "
                                  "折扣, 金额, 备注, 客户名称, 类别, 送货单号)"),
                   QStringLiteral("select cust_sp.商品编号, cust_sp.名称, cust_sp.规格型号, cust_sp.产地, "
                                  "cust_sp.单位, cust_sp.数量, cust_sp.售价, cust_sp.折扣, cust_sp.金额, "
                                  "cust_sp.备注,"),
                   QStringLiteral("cust_sp.客户名称, cust_sp.类别, :sno as 送货单号 from cust_sp where "
                                  "(cust_sp.数量>0) and (cust_sp.客户名称=:kmc)")}
                   .bind(QStringLiteral("sno"), h.number)
                   .bind(QStringLiteral("kmc"), h.customer));

    // This is read from cust_sp rather than from the new shdsp lines, so 总金额 is the list footer,
    // including rows without a quantity.
    const data::Money total = listTotal(db, h.customer);
    data::Statement header{QStringLiteral("insert into shd (送货单号, 客户名称, 送货地址, 联系电话, "
                                          "送货车牌, 开单人员, 发货方式, 备注, 业务员,"),
                           QStringLiteral(" 录入人员, 录入时间, 日期2, 总金额, 状态, 大写金额, 日期)"),
                           QStringLiteral("values (:sno, :kh, :dz, :dh, :cp, :kdr, :fh, :bz, :ywy, :lrry, "
                                          ":lrsj, :rq2, :zje, :zt, :dx, :rq)")};
    // 录入时间 takes the full timestamp and 日期2 its date, while 日期 keeps the kpdate text as typed. The
    // status follows context.mode: PrintNow stores 已打印, and any other mode stores 未打印.
    header.bind(QStringLiteral("sno"), h.number)
        .bind(QStringLiteral("kh"), h.customer)
        .bind(QStringLiteral("dz"), h.address)
        .bind(QStringLiteral("dh"), h.phone)
        .bind(QStringLiteral("cp"), h.plate)
        .bind(QStringLiteral("kdr"), h.clerk)
        .bind(QStringLiteral("fh"), h.dispatch)
        .bind(QStringLiteral("bz"), h.remark)
        .bind(QStringLiteral("ywy"), h.salesperson)
        .bind(QStringLiteral("lrry"), context.user)
        .bind(QStringLiteral("lrsj"), data::isoDateTime(context.now))
        .bind(QStringLiteral("rq2"), data::isoDate(context.now.date()))
        .bind(QStringLiteral("zje"), total.toDouble())
        .bind(QStringLiteral("zt"), context.mode == IssueMode::PrintNow ? kPrinted : kUnprinted)
        .bind(QStringLiteral("dx"), h.amountInWords)
        .bind(QStringLiteral("rq"), h.date);
    data::exec(db, header);
}

IssuedNote issueNote(const QSqlDatabase& db, const NoteHeader& typed, const IssueContext& context) {
    return data::inWriteTransaction(db, [&] {
        NoteHeader header = typed;
        const QDate today = context.now.date();
        // A blank number takes the period's next number inside this same transaction, so no other
        // writer can take it meanwhile.
        header.number = header.number.trimmed().isEmpty() ? takeNoteNumberInTransaction(db, today)
                                                          : normalizedNoteNumber(header.number);
        SaveDeliveryNote(db, header, context);
        // This needs rowsToDeliver to read the quantities, so it must run before
        // ClearListQuantities.
        if (context.mode == IssueMode::PrintNow && context.deductStock)
            DeductStock(db, rowsToDeliver(db, header.customer, IssueMode::PrintNow));
        ClearListQuantities(db, header.customer);
        // The next proposal is read inside the transaction, after this note's number is in use.
        return IssuedNote{header.number, nextNumberInTransaction(db, today)};
    });
}

}  // namespace notes
