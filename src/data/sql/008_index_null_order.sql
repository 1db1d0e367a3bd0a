-- The server's indexes are declared with the place of empty values that the ORDER BY keys are given
-- there (sql/pg/008_index_null_order.sql). SQLite already sorts empty values first going up and last
-- going down, and its indexes serve either way: nothing changes in the file but its version.
SELECT 1;
