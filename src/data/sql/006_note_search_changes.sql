-- The note list's search keeps every note's search text in memory. To bring it up to date after a
-- write (of this copy of the program or of another sharing the file) it reads only the notes changed
-- since it last looked: each note added, changed or deleted in shd_search keeps here the last change's
-- place in the order of all changes (seq, larger for a later change). A deleted note keeps its row, so
-- that a reader learns it is gone. One row per note ever stored, however often it changes.

CREATE TABLE shd_search_changes (
    id INTEGER NOT NULL PRIMARY KEY,
    seq INTEGER NOT NULL
);
CREATE INDEX shd_search_changes_seq ON shd_search_changes (seq);

CREATE TRIGGER shd_search_changes_ai AFTER INSERT ON shd_search BEGIN UPDATE shd_search_changes SET seq = (SELECT max(seq) + 1 FROM shd_search_changes) WHERE id = new.id; INSERT INTO shd_search_changes (id, seq) SELECT new.id, (SELECT coalesce(max(seq), 0) + 1 FROM shd_search_changes) WHERE NOT EXISTS (SELECT 1 FROM shd_search_changes WHERE id = new.id); END;
CREATE TRIGGER shd_search_changes_au AFTER UPDATE ON shd_search BEGIN UPDATE shd_search_changes SET seq = (SELECT max(seq) + 1 FROM shd_search_changes) WHERE id IN (old.id, new.id); INSERT INTO shd_search_changes (id, seq) SELECT new.id, (SELECT coalesce(max(seq), 0) + 1 FROM shd_search_changes) WHERE NOT EXISTS (SELECT 1 FROM shd_search_changes WHERE id = new.id); END;
CREATE TRIGGER shd_search_changes_ad AFTER DELETE ON shd_search BEGIN UPDATE shd_search_changes SET seq = (SELECT max(seq) + 1 FROM shd_search_changes) WHERE id = old.id; INSERT INTO shd_search_changes (id, seq) SELECT old.id, (SELECT coalesce(max(seq), 0) + 1 FROM shd_search_changes) WHERE NOT EXISTS (SELECT 1 FROM shd_search_changes WHERE id = old.id); END;
