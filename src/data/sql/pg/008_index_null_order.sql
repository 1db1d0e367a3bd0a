-- Every ORDER BY key that does not say where its empty values go is sent to the server with the file's
-- place for them: NULLS FIRST going up, NULLS LAST going down (data/Dialect.cpp). An index serves an
-- order only when its keys put empty values at the same place (read forwards or backwards), so the
-- indexes that serve the program's orders are declared that way; as they were (NULLS LAST going up,
-- FIRST going down) the server sorted every row instead.

-- The note list and a customer's notes: order by 日期 desc, 送货单号 desc.
DROP INDEX shd_list_order;
CREATE INDEX shd_list_order ON shd(日期 DESC NULLS LAST, 送货单号 DESC NULLS LAST);

-- The note search's order by 送货单号 desc and the reports ordered by number: the unique key of the
-- number becomes a unique index of the same rule (it refuses a number twice as the constraint did).
CREATE UNIQUE INDEX shd_number ON shd(送货单号 NULLS FIRST);
ALTER TABLE shd DROP CONSTRAINT "shd_送货单号_key";

-- The note list sorted by a column, and the lists of what the notes hold (select distinct X order by X).
DROP INDEX shd_customer;
CREATE INDEX shd_customer ON shd(客户名称 NULLS FIRST);
DROP INDEX shd_stored_on;
CREATE INDEX shd_stored_on ON shd(日期2 NULLS FIRST);
DROP INDEX shd_status;
CREATE INDEX shd_status ON shd(状态 NULLS FIRST);
DROP INDEX shd_plate;
CREATE INDEX shd_plate ON shd(送货车牌 NULLS FIRST);
DROP INDEX shd_signer;
CREATE INDEX shd_signer ON shd(签回人员 NULLS FIRST);
DROP INDEX shd_clerk;
CREATE INDEX shd_clerk ON shd(开单人员 NULLS FIRST);
DROP INDEX shd_salesperson;
CREATE INDEX shd_salesperson ON shd(业务员 NULLS FIRST);
DROP INDEX shd_dispatch;
CREATE INDEX shd_dispatch ON shd(发货方式 NULLS FIRST);

-- A note's lines: where 送货单号=:送货单号 order by 商品编号 (数量 and 金额 stay in it for the sums).
DROP INDEX shdsp_note;
CREATE INDEX shdsp_note ON shdsp(送货单号 NULLS FIRST, 商品编号 NULLS FIRST, 数量, 金额);

-- A note's prints: where 送货单号=:sno order by 打印时间, id.
DROP INDEX dyjl_note;
CREATE INDEX dyjl_note ON dyjl(送货单号 NULLS FIRST, 打印时间 NULLS FIRST);

-- Customers by name, a customer's goods by code.
DROP INDEX cust_name;
CREATE INDEX cust_name ON cust(客户名称 NULLS FIRST);
DROP INDEX cust_sp_customer;
CREATE INDEX cust_sp_customer ON cust_sp(客户名称 NULLS FIRST, 商品编号 NULLS FIRST);

-- Goods by code and by category (the stock alarms: order by 类别, id).
DROP INDEX sp_order;
CREATE INDEX sp_order ON sp(编号 NULLS FIRST);
DROP INDEX sp_category;
CREATE INDEX sp_category ON sp(类别 NULLS FIRST);

-- Receipts by date, buyers by name, reports by their order.
DROP INDEX purm_date;
CREATE INDEX purm_date ON purm(日期 NULLS FIRST);
DROP INDEX 购货单位_name;
CREATE INDEX 购货单位_name ON 购货单位(单位名称 NULLS FIRST);
DROP INDEX bbmc_order;
CREATE INDEX bbmc_order ON bbmc(编号 NULLS FIRST);
