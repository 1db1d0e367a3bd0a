-- The second delivered print format, for pre-printed three-part continuous forms: listed in a database
-- in use (one that lists the delivered 送货单), once, after the formats it has.
INSERT INTO bbmc (编号, 报表名称) SELECT (SELECT max(编号) FROM bbmc) + 1, '送货单(套打)' WHERE EXISTS (SELECT 1 FROM bbmc WHERE trim(报表名称) = '送货单') AND NOT EXISTS (SELECT 1 FROM bbmc WHERE trim(报表名称) = '送货单(套打)');
