-- Every print of a note is on record: who printed it, when, on which printer (or into which PDF file),
-- in which format and how many copies (see sql/005_print_ledger.sql).
CREATE TABLE dyjl (
    id bigint PRIMARY KEY,
    送货单号 citext COLLATE "C" NOT NULL,
    打印时间 text COLLATE "C" NOT NULL,
    打印人员 text COLLATE "C",
    打印机 text COLLATE "C",
    报表名称 text COLLATE "C",
    份数 bigint NOT NULL DEFAULT 1
);
CREATE INDEX dyjl_note ON dyjl(送货单号, 打印时间);
CREATE SEQUENCE dyjl_id_seq;
CREATE TRIGGER dyjl_key BEFORE INSERT ON dyjl FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'dyjl_id_seq');

-- How often each note has been printed, for the note list; notes printed before the ledger count 0.
ALTER TABLE shd ADD COLUMN 打印次数 bigint NOT NULL DEFAULT 0;

-- After how many days a printed note that has not come back signed is overdue, set in 公司资料.
ALTER TABLE 销货单位 ADD COLUMN 签回天数 bigint DEFAULT 7;
