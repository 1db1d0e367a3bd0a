-- The note list's free-text search: each note keeps, in the order of its number, its twelve texts joined
-- by the unit separator chr(31) (shd_search, kept by the trigger below), and a trigram index over them
-- finds the notes that contain a text of three or more characters without reading every note.
CREATE EXTENSION IF NOT EXISTS pg_trgm;

CREATE TABLE shd_search (
    送货单号 citext COLLATE "C" NOT NULL PRIMARY KEY,
    id bigint NOT NULL UNIQUE,
    总金额 double precision,
    文本 text COLLATE "C" NOT NULL DEFAULT ''
);
CREATE INDEX shd_search_text ON shd_search USING gin (文本 gin_trgm_ops);

CREATE FUNCTION trfp_note_text(n shd) RETURNS text LANGUAGE sql IMMUTABLE
    RETURN coalesce(n.日期, '') || chr(31) || coalesce(n.送货单号, '') || chr(31) || coalesce(n.客户名称, '') ||
           chr(31) || coalesce(n.状态, '') || chr(31) || coalesce(n.签回人员, '') || chr(31) ||
           coalesce(n.送货车牌, '') || chr(31) || coalesce(n.送货地址, '') || chr(31) || coalesce(n.联系电话, '') ||
           chr(31) || coalesce(n.开单人员, '') || chr(31) || coalesce(n.业务员, '') || chr(31) ||
           coalesce(n.录入人员, '') || chr(31) || coalesce(n.备注, '');

INSERT INTO shd_search (送货单号, id, 总金额, 文本) SELECT 送货单号, id, 总金额, trfp_note_text(shd) FROM shd;

CREATE FUNCTION trfp_shd_search() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        DELETE FROM shd_search WHERE id = OLD.id;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        INSERT INTO shd_search (送货单号, id, 总金额, 文本) VALUES (NEW.送货单号, NEW.id, NEW.总金额, trfp_note_text(NEW));
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER shd_ai AFTER INSERT ON shd FOR EACH ROW EXECUTE FUNCTION trfp_shd_search();
CREATE TRIGGER shd_ad AFTER DELETE ON shd FOR EACH ROW EXECUTE FUNCTION trfp_shd_search();
CREATE TRIGGER shd_au AFTER UPDATE OF id, 总金额, 日期, 送货单号, 客户名称, 状态, 签回人员, 送货车牌, 送货地址, 联系电话, 开单人员, 业务员, 录入人员, 备注 ON shd FOR EACH ROW EXECUTE FUNCTION trfp_shd_search();
