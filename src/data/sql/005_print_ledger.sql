-- Every print of a note is on record: who printed it, when, on which printer (or into which PDF file),
-- in which format and how many copies. The program writes a row each time a print or a PDF has actually
-- been made, in the same transaction that counts it in shd.打印次数 and, at the first print, marks the
-- note 已打印.
CREATE TABLE dyjl (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    送货单号 TEXT COLLATE NOCASE NOT NULL,
    打印时间 TEXT NOT NULL,
    打印人员 TEXT,
    打印机 TEXT,
    报表名称 TEXT,
    份数 INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX dyjl_note ON dyjl(送货单号, 打印时间);

-- How often each note has been printed, for the note list; notes printed before the ledger count 0.
ALTER TABLE shd ADD COLUMN 打印次数 INTEGER NOT NULL DEFAULT 0;

-- After how many days a printed note that has not come back signed is overdue (the note list's
-- 未签回超期), set in 公司资料.
ALTER TABLE 销货单位 ADD COLUMN 签回天数 INTEGER DEFAULT 7;
