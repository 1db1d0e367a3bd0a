-- Who changed which user or right, and which right was refused to whom: written by the program next to
-- each change, shown newest first to users with the right 管理 in 用户管理. 用户 is the user who acted.
CREATE TABLE userlog (
    id INTEGER PRIMARY KEY,
    时间 TEXT NOT NULL,
    用户 TEXT,
    内容 TEXT NOT NULL
);

-- The last user with the right 管理 keeps it and stays. Checked by the file itself, so that two copies of
-- the program taking the right from two different managers at the same moment cannot both succeed.
CREATE TRIGGER usertable_keep_management_au BEFORE UPDATE OF 权限 ON usertable WHEN old.权限 = '管理' AND new.权限 IS NOT '管理' AND NOT EXISTS (SELECT 1 FROM usertable WHERE 权限 = '管理' AND id <> old.id) BEGIN SELECT RAISE(ABORT, '至少要有一个用户保留管理权限!'); END;
CREATE TRIGGER usertable_keep_management_ad BEFORE DELETE ON usertable WHEN old.权限 = '管理' AND NOT EXISTS (SELECT 1 FROM usertable WHERE 权限 = '管理' AND id <> old.id) BEGIN SELECT RAISE(ABORT, '至少要有一个用户保留管理权限!'); END;
