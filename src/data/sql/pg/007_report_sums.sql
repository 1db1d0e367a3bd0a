-- See sql/007_report_sums.sql: the lines of each note summed from the index alone.
DROP INDEX shdsp_note;
CREATE INDEX shdsp_note ON shdsp(送货单号, 商品编号, 数量, 金额);
