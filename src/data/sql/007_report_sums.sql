-- The monthly statistics add 数量 and 金额 of every line of their period. With both in the index of the
-- lines by note the lines of each note are summed from the index alone, without reading each line's
-- row: ten years of a busy factory (a million lines) in 0.3 s instead of 0.7 s. The index keeps its
-- name and its order (note, then goods code), so that lines come as before.
DROP INDEX shdsp_note;
CREATE INDEX shdsp_note ON shdsp(送货单号, 商品编号, 数量, 金额);
