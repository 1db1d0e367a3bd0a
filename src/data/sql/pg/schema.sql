-- The program's database on a PostgreSQL server, schema version 1: the tables of sql/schema.sql in the
-- server's types. Later versions add numbered files beside this one
-- (002_*.sql, ...); the program applies the missing ones to an older file.
-- Chinese table and column names are the program's own; key and lookup text columns compare
-- case-insensitively. Tables whose rows have no identity of their own get an integer key `id`.
-- Texts sort by their bytes (COLLATE "C"), as on the file, whatever language the server sorts by.
CREATE EXTENSION IF NOT EXISTS citext;

-- Integer keys: an empty key takes the next number of the table's sequence (trfp_assign_key).

CREATE TABLE usertable (
    id bigint PRIMARY KEY,
    用户 citext COLLATE "C",
    密码 text COLLATE "C",
    职务 text COLLATE "C",
    权限 text COLLATE "C",
    提示 bigint NOT NULL DEFAULT 0
);

CREATE TABLE cust (
    psid bigint PRIMARY KEY,
    fatherid bigint NOT NULL DEFAULT 0,
    客户名称 citext COLLATE "C",
    送货地址 text COLLATE "C",
    联系电话 text COLLATE "C",
    送货车牌 text COLLATE "C",
    开单人员 text COLLATE "C",
    业务员 text COLLATE "C",
    发货方式 text COLLATE "C",
    备注 text COLLATE "C"
);
CREATE INDEX cust_fatherid ON cust(fatherid);
CREATE INDEX cust_name ON cust(客户名称);

CREATE TABLE cust_sp (
    id bigint PRIMARY KEY,
    客户名称 citext COLLATE "C",
    psid bigint,
    商品编号 citext COLLATE "C",
    名称 text COLLATE "C",
    类别 text COLLATE "C",
    规格型号 text COLLATE "C",
    单位 text COLLATE "C",
    产地 text COLLATE "C",
    售价 double precision,
    折扣 double precision,
    数量 double precision,
    金额 double precision,
    备注 text COLLATE "C"
);
CREATE INDEX cust_sp_customer ON cust_sp(客户名称, 商品编号);
CREATE INDEX cust_sp_psid ON cust_sp(psid);
CREATE INDEX cust_sp_goods ON cust_sp(商品编号);

CREATE TABLE sp (
    id bigint PRIMARY KEY,
    编号 double precision,
    商品编号 citext COLLATE "C" UNIQUE,
    名称 text COLLATE "C",
    类别 text COLLATE "C",
    规格型号 text COLLATE "C",
    单位 text COLLATE "C",
    产地 text COLLATE "C",
    售价 double precision,
    进价 double precision,
    折扣 double precision,
    含税单价 double precision,
    库存 double precision,
    库存下限 double precision,
    库存上限 double precision
);
CREATE INDEX sp_order ON sp(编号);
CREATE INDEX sp_category ON sp(类别);

CREATE TABLE shd (
    id bigint PRIMARY KEY,
    送货单号 citext COLLATE "C" NOT NULL UNIQUE,
    日期 text COLLATE "C",
    日期2 text COLLATE "C",
    客户名称 citext COLLATE "C",
    送货地址 text COLLATE "C",
    联系电话 text COLLATE "C",
    送货车牌 text COLLATE "C",
    开单人员 text COLLATE "C",
    发货方式 text COLLATE "C",
    业务员 text COLLATE "C",
    备注 text COLLATE "C",
    录入人员 text COLLATE "C",
    录入时间 text COLLATE "C",
    总金额 double precision,
    大写金额 text COLLATE "C",
    状态 text COLLATE "C",
    签回人员 text COLLATE "C",
    签回时间 text COLLATE "C"
);
CREATE INDEX shd_list_order ON shd(日期 DESC, 送货单号 DESC);
CREATE INDEX shd_customer ON shd(客户名称);
CREATE INDEX shd_stored_on ON shd(日期2);
CREATE INDEX shd_status ON shd(状态);
CREATE INDEX shd_plate ON shd(送货车牌);
CREATE INDEX shd_signer ON shd(签回人员);
CREATE INDEX shd_clerk ON shd(开单人员);
CREATE INDEX shd_salesperson ON shd(业务员);
CREATE INDEX shd_dispatch ON shd(发货方式);

CREATE TABLE shdsp (
    id bigint PRIMARY KEY,
    送货单号 citext COLLATE "C",
    商品编号 citext COLLATE "C",
    名称 text COLLATE "C",
    类别 text COLLATE "C",
    规格型号 text COLLATE "C",
    单位 text COLLATE "C",
    产地 text COLLATE "C",
    数量 double precision,
    售价 double precision,
    折扣 double precision,
    金额 double precision,
    备注 text COLLATE "C",
    客户名称 citext COLLATE "C"
);
CREATE INDEX shdsp_note ON shdsp(送货单号, 商品编号);
CREATE INDEX shdsp_goods ON shdsp(商品编号);

CREATE TABLE purm (
    id bigint PRIMARY KEY,
    单据编号 citext COLLATE "C" NOT NULL UNIQUE,
    日期 text COLLATE "C",
    供应商 text COLLATE "C",
    仓库名称 text COLLATE "C",
    工号 text COLLATE "C",
    状态 text COLLATE "C"
);
CREATE INDEX purm_date ON purm(日期);

CREATE TABLE purd (
    id bigint PRIMARY KEY,
    单据编号 citext COLLATE "C",
    商品编号 citext COLLATE "C",
    名称 text COLLATE "C",
    单位 text COLLATE "C",
    规格型号 text COLLATE "C",
    类别 text COLLATE "C",
    产地 text COLLATE "C",
    数量 double precision,
    进价 double precision,
    折扣 double precision,
    金额 double precision,
    备注 text COLLATE "C"
);
CREATE INDEX purd_receipt ON purd(单据编号);
CREATE INDEX purd_goods ON purd(商品编号);

CREATE TABLE djno (
    id bigint PRIMARY KEY,
    送货单日期 text COLLATE "C",
    送货单号 bigint,
    进仓单日期 text COLLATE "C",
    进仓单号 bigint
);

CREATE TABLE 销货单位 (
    id bigint PRIMARY KEY,
    中文名称 text COLLATE "C",
    英文名称 text COLLATE "C",
    中文简称 text COLLATE "C",
    公司地址 text COLLATE "C",
    公司电话 text COLLATE "C",
    公司传真 text COLLATE "C",
    公司网址 text COLLATE "C",
    公司邮箱 text COLLATE "C",
    公司图标 bytea,
    月天 text COLLATE "C",
    单位名称 text COLLATE "C",
    纳税人识别号 text COLLATE "C",
    地址电话 text COLLATE "C",
    开户行及帐号 text COLLATE "C"
);

CREATE TABLE 购货单位 (
    id bigint PRIMARY KEY,
    单位名称 citext COLLATE "C",
    纳税人识别号 text COLLATE "C",
    地址电话 text COLLATE "C",
    开户行及帐号 text COLLATE "C"
);
CREATE INDEX 购货单位_name ON 购货单位(单位名称);

CREATE TABLE bbmc (
    id bigint PRIMARY KEY,
    编号 double precision,
    报表名称 text COLLATE "C"
);
CREATE INDEX bbmc_order ON bbmc(编号);

-- Tables of the earlier invoice printing; kept because the delivered file has always had them.
CREATE TABLE title (
    cid bigint PRIMARY KEY,
    发票号码 text COLLATE "C",
    开票日期 text COLLATE "C",
    购货单位名称 text COLLATE "C",
    购货单位地址 text COLLATE "C",
    购货单位银行 text COLLATE "C",
    购货纳税人识别号 text COLLATE "C",
    销货单位名称 text COLLATE "C",
    销货单位地址 text COLLATE "C",
    销货单位银行 text COLLATE "C",
    销货纳税人识别号 text COLLATE "C",
    小写金额 double precision,
    大写金额 text COLLATE "C",
    是否收款 bigint NOT NULL DEFAULT 0,
    收款人 text COLLATE "C",
    备注 text COLLATE "C",
    密码1 text COLLATE "C",
    密码2 text COLLATE "C",
    密码3 text COLLATE "C",
    密码4 text COLLATE "C",
    密码5 text COLLATE "C"
);

CREATE TABLE detail (
    id bigint PRIMARY KEY,
    cid bigint,
    货物应税名称 text COLLATE "C",
    规格型号 text COLLATE "C",
    单位 text COLLATE "C",
    数量 double precision,
    单价 double precision,
    金额 double precision,
    税率 double precision,
    税额 double precision,
    其它1 text COLLATE "C",
    其它2 text COLLATE "C",
    其它3 text COLLATE "C",
    其它4 double precision,
    其它5 double precision,
    其它6 double precision
);
CREATE INDEX detail_invoice ON detail(cid);

CREATE TABLE fpset1 (id bigint PRIMARY KEY);
CREATE TABLE fpset2 (id bigint PRIMARY KEY);
CREATE TABLE fpset3 (id bigint PRIMARY KEY);
CREATE TABLE fpdz (id bigint PRIMARY KEY);
CREATE TABLE qry1 (id bigint PRIMARY KEY);
CREATE TABLE qry3 (id bigint PRIMARY KEY);

CREATE SEQUENCE usertable_id_seq;
CREATE TRIGGER usertable_key BEFORE INSERT ON usertable FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'usertable_id_seq');
CREATE SEQUENCE cust_psid_seq;
CREATE TRIGGER cust_key BEFORE INSERT ON cust FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('psid', 'cust_psid_seq');
CREATE SEQUENCE cust_sp_id_seq;
CREATE TRIGGER cust_sp_key BEFORE INSERT ON cust_sp FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'cust_sp_id_seq');
CREATE SEQUENCE sp_id_seq;
CREATE TRIGGER sp_key BEFORE INSERT ON sp FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'sp_id_seq');
CREATE SEQUENCE shd_id_seq;
CREATE TRIGGER shd_key BEFORE INSERT ON shd FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'shd_id_seq');
CREATE SEQUENCE shdsp_id_seq;
CREATE TRIGGER shdsp_key BEFORE INSERT ON shdsp FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'shdsp_id_seq');
CREATE SEQUENCE purm_id_seq;
CREATE TRIGGER purm_key BEFORE INSERT ON purm FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'purm_id_seq');
CREATE SEQUENCE purd_id_seq;
CREATE TRIGGER purd_key BEFORE INSERT ON purd FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'purd_id_seq');
CREATE SEQUENCE djno_id_seq;
CREATE TRIGGER djno_key BEFORE INSERT ON djno FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'djno_id_seq');
CREATE SEQUENCE 销货单位_id_seq;
CREATE TRIGGER 销货单位_key BEFORE INSERT ON 销货单位 FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', '销货单位_id_seq');
CREATE SEQUENCE 购货单位_id_seq;
CREATE TRIGGER 购货单位_key BEFORE INSERT ON 购货单位 FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', '购货单位_id_seq');
CREATE SEQUENCE bbmc_id_seq;
CREATE TRIGGER bbmc_key BEFORE INSERT ON bbmc FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'bbmc_id_seq');
CREATE SEQUENCE title_cid_seq;
CREATE TRIGGER title_key BEFORE INSERT ON title FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('cid', 'title_cid_seq');
CREATE SEQUENCE detail_id_seq;
CREATE TRIGGER detail_key BEFORE INSERT ON detail FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'detail_id_seq');
CREATE SEQUENCE fpset1_id_seq;
CREATE TRIGGER fpset1_key BEFORE INSERT ON fpset1 FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'fpset1_id_seq');
CREATE SEQUENCE fpset2_id_seq;
CREATE TRIGGER fpset2_key BEFORE INSERT ON fpset2 FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'fpset2_id_seq');
CREATE SEQUENCE fpset3_id_seq;
CREATE TRIGGER fpset3_key BEFORE INSERT ON fpset3 FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'fpset3_id_seq');
CREATE SEQUENCE fpdz_id_seq;
CREATE TRIGGER fpdz_key BEFORE INSERT ON fpdz FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'fpdz_id_seq');
CREATE SEQUENCE qry1_id_seq;
CREATE TRIGGER qry1_key BEFORE INSERT ON qry1 FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'qry1_id_seq');
CREATE SEQUENCE qry3_id_seq;
CREATE TRIGGER qry3_key BEFORE INSERT ON qry3 FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'qry3_id_seq');
