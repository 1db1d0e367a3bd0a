-- The note search keeps each note's 日期2 beside its text, for a range of dates: a change of 日期2
-- alone is a change of the note's search row too.
DROP TRIGGER shd_au ON shd;
CREATE TRIGGER shd_au AFTER UPDATE OF id, 总金额, 日期, 送货单号, 客户名称, 状态, 签回人员, 送货车牌, 送货地址, 联系电话, 开单人员, 业务员, 录入人员, 备注, 日期2 ON shd FOR EACH ROW EXECUTE FUNCTION trfp_shd_search();
