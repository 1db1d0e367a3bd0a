#include "reports/Statistics.h"

#include "data/DateText.h"

namespace reports {

namespace {

using V = StatisticsVariant;

const QString kFrom = QStringLiteral("FROM shd LEFT JOIN shdsp ON shd.送货单号 = shdsp.送货单号 ");
const QString kWhere = QStringLiteral("WHERE (1=1) ");
// 日期2 holds ISO text ("2009-11-07", or with a time), so the period is a range of that text and the
// index on 日期2 serves it; a text in the range that is not a date ("2009-02-30") is still left out.
const QString kPeriod = QStringLiteral(
    "  AND (shd.日期2>=:fd And shd.日期2<:tdNext And CDate(shd.日期2)>=:fd And CDate(shd.日期2)<=:td)");
// The monthly variants sum each day first: the period is the text range, and whether the day is a date
// within it is asked once a day (HAVING) instead of twice a note. The day is read through min(), the
// same text: a HAVING term of grouped columns alone the engine would move back into WHERE.
const QString kPeriodRange = QStringLiteral("  AND (shd.日期2>=:fd And shd.日期2<:tdNext)");
const QString kPeriodDays =
    QStringLiteral("HAVING CDate(min(shd.日期2))>=:fd And CDate(min(shd.日期2))<=:td");
// unlikely() changes nothing but the engine's guess: a typed name picks few notes, so their column's
// index finds them, rather than the notes being read in the order of their number and tested one by one.
const QString kCustomerFilter = QStringLiteral(" and unlikely(shd.客户名称 like :skh)");
const QString kPlateFilter = QStringLiteral(" and unlikely(shd.送货车牌 like :scp)");
const QString kSalesFilter = QStringLiteral(" and unlikely(shd.业务员 like :syw)");

QList<StatisticsVariant> makeVariants() {
    QList<int> allButMonth;
    for (int i = 0; i < 17; ++i)
        if (i != 3) allButMonth << i;
    return {
        {QStringLiteral("对账单"),
         0,
         {},
         QStringLiteral("SELECT shd.送货单号, shd.客户名称, shd.送货车牌, shd.日期2, shd.状态, shd.业务员, "
                        "shdsp.商品编号, shdsp.名称, shdsp.规格型号, shdsp.类别, shdsp.单位, shdsp.数量, "
                        "shdsp.售价,shdsp.折扣, shdsp.金额, shdsp.备注"),
         true,
         V::Customer,
         kCustomerFilter,
         QStringLiteral("order BY shd.送货单号,shd.客户名称 , shd.日期2 "),
         false,
         {},
         allButMonth,
         2,
         QStringLiteral("客户名称")},
        {QStringLiteral("送货统计报表(客户、月份)"),
         V::From | V::To | V::Customer,
         QStringLiteral("日期和客户不能为空!"),
         QStringLiteral("SELECT shd.客户名称, Month([shd].[日期2]) AS 月份, Sum(shdsp.数量) AS 数量, "
                        "Sum(shdsp.金额) AS 金额"),
         true,
         V::Customer,
         kCustomerFilter,
         QStringLiteral("GROUP BY shd.客户名称, Month([shd].[日期2])"),
         true,
         QStringLiteral("shd.客户名称"),
         {2, 3, 15},
         2,
         QStringLiteral("客户名称")},
        {QStringLiteral("送货统计报表(客户)"),
         V::Customer,
         QStringLiteral("客户不能为空!"),
         QStringLiteral("SELECT shd.客户名称, '' as 月份, Sum(shdsp.数量) AS 数量, Sum(shdsp.金额) AS 金额"),
         false,
         V::Customer,
         kCustomerFilter,
         QStringLiteral("GROUP BY shd.客户名称"),
         false,
         {},
         {2, 15},
         2,
         QStringLiteral("客户名称")},
        {QStringLiteral("送货统计报表(车牌、月份)"),
         V::From | V::To | V::Plate,
         QStringLiteral("日期和送货车牌不能为空!"),
         QStringLiteral(
             "SELECT shd.送货车牌 as 客户名称, Month([shd].[日期2]) AS 月份, Sum(shdsp.数量) AS 数量 "
             ",Sum(shdsp.金额) AS 金额"),
         true,
         V::Plate,
         kPlateFilter,
         QStringLiteral("GROUP BY shd.送货车牌, Month([shd].[日期2])"),
         true,
         QStringLiteral("shd.送货车牌"),
         {2, 3, 15},
         2,
         QStringLiteral("送货车牌")},
        {QStringLiteral("送货统计报表(车牌)"),
         V::Plate,
         QStringLiteral("送货车牌不能为空!"),
         QStringLiteral("SELECT shd.送货车牌 as 客户名称, Sum(shdsp.数量) AS 数量, Sum(shdsp.金额) AS 金额"),
         false,
         V::Plate,
         kPlateFilter,
         QStringLiteral("GROUP BY shd.送货车牌"),
         false,
         {},
         {2, 15},
         2,
         QStringLiteral("送货车牌")},
        {QStringLiteral("送货统计报表(业务员、月份)"),
         V::From | V::To | V::Salesperson,
         QStringLiteral("日期和业务员不能为空!"),
         QStringLiteral(
             "SELECT shd.业务员 as 客户名称, Month([shd].[日期2]) AS 月份, Sum(shdsp.数量) AS 数量, "
             "Sum(shdsp.金额) AS 金额"),
         true,
         V::Salesperson,
         kSalesFilter,
         QStringLiteral("GROUP BY shd.业务员, Month([shd].[日期2])"),
         true,
         QStringLiteral("shd.业务员"),
         {2, 3, 15},
         2,
         QStringLiteral("业务员")},
        {QStringLiteral("送货统计报表(业务员)"),
         V::Salesperson,
         QStringLiteral("业务员不能为空!"),
         QStringLiteral("SELECT shd.业务员 as 客户名称, Sum(shdsp.数量) AS 数量, Sum(shdsp.金额) AS 金额"),
         false,
         V::Salesperson,
         kSalesFilter,
         QStringLiteral("GROUP BY shd.业务员"),
         false,
         {},
         {2, 15},
         2,
         QStringLiteral("业务员")},
        {QStringLiteral("送货统计报表(月份)"),
         V::From | V::To,
         QStringLiteral("日期不能为空!"),
         QStringLiteral(
             "SELECT Month([shd].[日期2]) AS 月份, Sum(shdsp.数量) AS 数量, Sum(shdsp.金额) AS 金额"),
         true,
         0,
         {},
         QStringLiteral("GROUP BY Month([shd].[日期2])"),
         true,
         QStringLiteral(""),
         {3, 15},
         3,
         QStringLiteral("月份")},
    };
}

QString inputText(const StatisticsInputs& in, int input) {
    switch (input) {
        case V::From:
            return in.from;
        case V::To:
            return in.to;
        case V::Customer:
            return in.customer;
        case V::Plate:
            return in.plate;
        case V::Salesperson:
            return in.salesperson;
    }
    return {};
}

QString paramOf(int input) {
    switch (input) {
        case V::Customer:
            return QStringLiteral("skh");
        case V::Plate:
            return QStringLiteral("scp");
        case V::Salesperson:
            return QStringLiteral("syw");
    }
    return {};
}

}  // namespace

const QList<StatisticsVariant>& statisticsVariants() {
    static const QList<StatisticsVariant> variants = makeVariants();
    return variants;
}

const StatisticsVariant* findStatisticsVariant(const QString& caption) {
    for (const StatisticsVariant& v : statisticsVariants())
        if (v.caption == caption) return &v;
    return nullptr;
}

QList<ui::GridColumn> statisticsColumns() {
    const auto col = ui::reportColumn;
    QList<ui::GridColumn> cols = {
        col("日期2", "日期", 90), col("送货单号", "", 100), col("客户名称", "客户名称", 130),
        col("月份", "", 80),      col("送货车牌", "", 90),  col("状态", "", 60),
        col("业务员", "", 60),    col("商品编号", "", 80),  col("名称", "", 100),
        col("规格型号", "", 100), col("类别", "", 80),      col("单位", "", 60),
        col("数量", "", 80),      col("售价", "", 80),      col("折扣", "折扣%", 50),
        col("金额", "", 80),      col("备注", "", 80),
    };
    cols[2].footerText = QStringLiteral("合计：");
    cols[12].footerSum = true;
    cols[15].footerSum = true;
    return cols;
}

QString missingStatisticsInput(const StatisticsVariant& v, const StatisticsInputs& in) {
    for (int input : {V::From, V::To, V::Customer, V::Plate, V::Salesperson})
        if ((v.required & input) && inputText(in, input).isEmpty()) return v.missingMessage;
    return {};
}

data::Statement statisticsStatement(const StatisticsVariant& v, const StatisticsInputs& in) {
    // The monthly variants sum each day's lines first (in the order of 日期2's index), then the days by
    // month: the rows of their SELECT and GROUP BY lines without reading Month from every line.
    const QString group = v.groupColumn.isEmpty() ? QString() : QStringLiteral("days.客户名称, ");
    data::Statement st;
    if (v.byMonth)
        st = {
            QStringLiteral(
                "SELECT %1Month(days.日期2) AS 月份, Sum(days.数量) AS 数量, Sum(days.金额) AS 金额")
                .arg(group),
            QStringLiteral(
                "FROM (SELECT %1shd.日期2 AS 日期2, Sum(shdsp.数量) AS 数量, Sum(shdsp.金额) AS 金额")
                .arg(v.groupColumn.isEmpty() ? QString() : v.groupColumn + QStringLiteral(" AS 客户名称, ")),
            kFrom, kWhere};
    else
        st = {v.select, kFrom, kWhere};
    const bool period = v.byPeriod && !in.from.isEmpty() && !in.to.isEmpty();
    if (period) {
        const QDate from = data::requireUserDate(QStringLiteral("日期从"), in.from);
        const QDate to = data::requireUserDate(QStringLiteral("日期到"), in.to);
        st.line(v.byMonth ? kPeriodRange : kPeriod)
            .bind(QStringLiteral("fd"), data::isoDate(from))
            .bind(QStringLiteral("td"), data::isoDate(to))
            .bind(QStringLiteral("tdNext"), data::isoDate(to.addDays(1)));
    }
    if (v.filterInput && !inputText(in, v.filterInput).isEmpty())
        st.line(v.filterLine).bind(paramOf(v.filterInput), inputText(in, v.filterInput));
    if (v.byMonth) {
        st.line(QStringLiteral("GROUP BY %1shd.日期2")
                    .arg(v.groupColumn.isEmpty() ? QString() : v.groupColumn + QStringLiteral(", ")));
        if (period) st.line(kPeriodDays);
        st.line(QStringLiteral(") AS days")).line(QStringLiteral("GROUP BY %1Month(days.日期2)").arg(group));
    } else
        st.line(v.last);
    return st;
}

}  // namespace reports
