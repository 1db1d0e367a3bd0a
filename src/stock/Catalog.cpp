/*
 * The goods catalog's rules over table sp: the grid's column layout, the search that re-reads the
 * catalog dataset, the next 编号, and the check that 商品编号 is filled and unique. guardGoodsCodes
 * hooks pendingGoodRefusal into the dataset's before-post step, so a refusal thrown there stops
 * the write. goodAt copies one row out as a field-to-value map.
 */
#include "stock/Catalog.h"

#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Sql.h"

namespace stock {

QList<ui::GridColumn> catalogColumns() {
    // Builds one grid column; an omitted title stays empty, and only 折扣 is given a title of its
    // own here.
    auto col = [](const char* field, int width, const QString& title = {}, bool visible = true) {
        ui::GridColumn c;
        c.field = QString::fromUtf8(field);
        c.title = title;
        c.width = width;
        c.visible = visible;
        c.sortable = false;  // the catalog keeps the order of 编号
        return c;
    };
    // 进价 starts hidden: purchase prices show only once an opener with the right asks for them.
    return {col("商品编号", 80),
            col("名称", 160),
            col("类别", 80),
            col("规格型号", 110),
            col("单位", 50),
            col("折扣", 60, QStringLiteral("折扣(%)")),
            col("进价", 80, {}, false),
            col("售价", 80),
            col("含税单价", 100, {}, false),
            col("库存", 80),
            col("库存下限", 80),
            col("库存上限", 80),
            col("产地", 100)};
}

QStringList searchStatement() {
    return {QStringLiteral("select * from sp"),
            QStringLiteral("where 商品编号 like :bm or 名称 like :mc or 类别 like :lb or 规格型号 like :xh "
                           "or 单位 like :dw"),
            QStringLiteral("ORDER BY 编号")};
}

void applySearch(data::Dataset& catalog, const QString& text) {
    catalog.setStatement(searchStatement());
    // Wraps the text in % on both sides, so "ab" becomes "%ab%" and matches any value containing
    // it; the same pattern goes to all five placeholders.
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    for (const char* p : {"bm", "mc", "lb", "xh", "dw"}) catalog.setParam(QString::fromLatin1(p), pattern);
    catalog.requery();
}

double nextGoodsNumber(const QSqlDatabase& db) {
    // coalesce turns the Null max of an empty table into 0, so the first good gets 1; with a
    // greatest 编号 of 41 the result is 42.
    return data::scalar(db, data::Statement{"select coalesce(max(编号), 0) + 1 from sp"}).toDouble();
}

QString goodsCodeRefusal(const QSqlDatabase& db, const QString& code, const QVariant& excludeId) {
    if (code.trimmed().isEmpty()) return QStringLiteral("商品编号不能为空，请输入商品编号!");
    // An invalid excludeId is bound as Null, which coalesce turns into -1, so for a new good the
    // code is compared against every row; a real id leaves that good's own row out.
    const QVariant other = data::scalar(
        db, data::Statement{"select id from sp", "where 商品编号=:code and id<>coalesce(:self, -1)"}
                .bind("code", code)
                .bind("self", excludeId.isValid() ? excludeId : QVariant()));
    if (other.isValid()) return QStringLiteral("商品编号“%1”已经存在，不能重复输入!").arg(code);
    return {};
}

QString pendingGoodRefusal(const data::Dataset& catalog) {
    if (!catalog.isModified()) return {};
    const QString code = catalog.text(QStringLiteral("商品编号"));
    QVariant id;
    // Only an edited row has a stored code to compare against; a new row keeps id invalid and goes
    // on to the full check.
    if (catalog.state() == data::Dataset::State::Edit) {
        id = catalog.field(QStringLiteral("id"));
        const QVariant stored = data::scalar(
            catalog.database(), data::Statement{"select 商品编号 from sp where id=:id"}.bind("id", id));
        // An unchanged code passes even if blank or shared, so older rows can still be edited.
        if (data::textOf(stored) == code) return {};
    }
    return goodsCodeRefusal(catalog.database(), code, id);
}

void guardGoodsCodes(data::Dataset& catalog) {
    // The lambda holds a reference to catalog, which must therefore outlive its own hook; throwing
    // data::Refusal is what stops the post.
    catalog.onBeforePost = [&catalog] {
        const QString refusal = pendingGoodRefusal(catalog);
        if (!refusal.isEmpty()) throw data::Refusal(refusal);
    };
}

QVariantMap goodAt(const data::Dataset& catalog, int row) {
    QVariantMap good;
    // An out-of-range row, including -1 for no current row, gives an empty map.
    if (row < 0 || row >= catalog.count()) return good;
    for (const QString& f : catalog.fieldNames()) good.insert(f, catalog.value(row, f));
    return good;
}

}  // namespace stock
