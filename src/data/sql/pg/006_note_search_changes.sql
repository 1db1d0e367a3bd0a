-- Each note added, changed or deleted in shd_search keeps here the last change's place in the order of
-- all changes (seq, larger for a later change), so that the note search reads only what changed since
-- it last looked (see sql/006_note_search_changes.sql). The changes are numbered under the program's
-- write lock: a change is numbered only after every change numbered before it is committed, so that a
-- reader never misses one that commits late.
CREATE TABLE shd_search_changes (
    id bigint NOT NULL PRIMARY KEY,
    seq bigint NOT NULL
);
CREATE INDEX shd_search_changes_seq ON shd_search_changes (seq);

CREATE FUNCTION trfp_shd_search_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    next bigint;
BEGIN
    PERFORM pg_advisory_xact_lock(1953655408);
    SELECT coalesce(max(seq), 0) + 1 INTO next FROM shd_search_changes;
    IF TG_OP <> 'INSERT' THEN
        INSERT INTO shd_search_changes (id, seq) VALUES (OLD.id, next)
            ON CONFLICT (id) DO UPDATE SET seq = excluded.seq;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        INSERT INTO shd_search_changes (id, seq) VALUES (NEW.id, next)
            ON CONFLICT (id) DO UPDATE SET seq = excluded.seq;
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER shd_search_changes_ai AFTER INSERT ON shd_search FOR EACH ROW EXECUTE FUNCTION trfp_shd_search_changed();
CREATE TRIGGER shd_search_changes_au AFTER UPDATE ON shd_search FOR EACH ROW EXECUTE FUNCTION trfp_shd_search_changed();
CREATE TRIGGER shd_search_changes_ad AFTER DELETE ON shd_search FOR EACH ROW EXECUTE FUNCTION trfp_shd_search_changed();

-- Every workstation's note search listens (LISTEN trfp_changed) and reads the changes at once.
CREATE FUNCTION trfp_notify_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('trfp_changed', TG_TABLE_NAME);
    RETURN NULL;
END
$$;
CREATE TRIGGER shd_search_changes_notify AFTER INSERT OR UPDATE ON shd_search_changes FOR EACH STATEMENT EXECUTE FUNCTION trfp_notify_changed();
