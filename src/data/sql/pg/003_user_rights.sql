-- Who changed which user or right, and which right was refused to whom (newest first in 用户管理).
CREATE TABLE userlog (
    id bigint PRIMARY KEY,
    时间 text COLLATE "C" NOT NULL,
    用户 text COLLATE "C",
    内容 text COLLATE "C" NOT NULL
);
CREATE SEQUENCE userlog_id_seq;
CREATE TRIGGER userlog_key BEFORE INSERT ON userlog FOR EACH ROW EXECUTE FUNCTION trfp_assign_key('id', 'userlog_id_seq');

-- The last user with the right 管理 keeps it and stays. The table is locked first, so that two
-- workstations taking the right from two different managers at the same moment cannot both succeed.
CREATE FUNCTION trfp_keep_management() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.权限 = '管理' AND (TG_OP = 'DELETE' OR NEW.权限 IS DISTINCT FROM '管理') THEN
        LOCK TABLE usertable IN SHARE ROW EXCLUSIVE MODE;
        IF NOT EXISTS (SELECT 1 FROM usertable WHERE 权限 = '管理' AND id <> OLD.id) THEN
            RAISE EXCEPTION '至少要有一个用户保留管理权限!';
        END IF;
    END IF;
    IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER usertable_keep_management_au BEFORE UPDATE OF 权限 ON usertable FOR EACH ROW EXECUTE FUNCTION trfp_keep_management();
CREATE TRIGGER usertable_keep_management_ad BEFORE DELETE ON usertable FOR EACH ROW EXECUTE FUNCTION trfp_keep_management();
