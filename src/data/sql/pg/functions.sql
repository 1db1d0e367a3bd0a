-- The program's SQL functions on the server, made with the schema and again by every migration (they
-- are replaced, never changed by hand). Date() and Now() are not here: the program puts its own clock's
-- today and now into each statement, as the workstation's clock gives them.

-- A key the statement leaves empty takes the table's next number (as SQLite's integer primary key
-- does); a key given (a copied database) moves the numbering past it.
CREATE OR REPLACE FUNCTION trfp_assign_key() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    k bigint := (to_jsonb(NEW) ->> TG_ARGV[0])::bigint;
BEGIN
    IF k IS NULL THEN
        NEW := jsonb_populate_record(NEW, jsonb_build_object(TG_ARGV[0], nextval(TG_ARGV[1]::regclass)));
    ELSIF k > coalesce(pg_sequence_last_value(TG_ARGV[1]::regclass), 0) THEN
        PERFORM setval(TG_ARGV[1]::regclass, k);
    END IF;
    RETURN NEW;
END
$$;

-- x read as a stored date: yyyy-MM-dd, yyyy/M/d, yyyy.M.d or yyyy年M月d日, with or without a time after
-- it; NULL when it is no date.
CREATE OR REPLACE FUNCTION cdate(x text) RETURNS text LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    t text := btrim(x);
    m text[];
BEGIN
    IF t IS NULL THEN RETURN NULL; END IF;
    IF t ~ '^\d{4}-\d{2}-\d{2}( \d{2}:\d{2}:\d{2})?$' THEN
        m := ARRAY[substr(t, 1, 4), substr(t, 6, 2), substr(t, 9, 2)];
    ELSE
        t := regexp_replace(t, '^(\S+)\s+\d{1,2}:\d{2}(:\d{2})?$', '\1');
        m := regexp_match(t, '^(\d{4})(?:-|/|\.|\s*年\s*)(\d{1,2})(?:-|/|\.|\s*月\s*)(\d{1,2})\s*日?$');
        IF m IS NULL THEN RETURN NULL; END IF;
        -- The separators must agree: 2009-11/07 is no date.
        IF NOT (t ~ '^\d{4}-\d{1,2}-\d{1,2}$' OR t ~ '^\d{4}/\d{1,2}/\d{1,2}$' OR t ~ '^\d{4}\.\d{1,2}\.\d{1,2}$'
                OR t ~ '^\d{4}\s*年\s*\d{1,2}\s*月\s*\d{1,2}\s*日$') THEN
            RETURN NULL;
        END IF;
    END IF;
    IF m[2]::int NOT BETWEEN 1 AND 12 OR m[3]::int < 1
       OR m[3]::int > extract(day FROM make_date(m[1]::int, m[2]::int, 1) + interval '1 month - 1 day') THEN
        RETURN NULL;
    END IF;
    RETURN to_char(make_date(m[1]::int, m[2]::int, m[3]::int), 'YYYY-MM-DD');
END
$$;
CREATE OR REPLACE FUNCTION year(x text) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN substr(cdate(x), 1, 4)::integer;
CREATE OR REPLACE FUNCTION month(x text) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN substr(cdate(x), 6, 2)::integer;
CREATE OR REPLACE FUNCTION day(x text) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN substr(cdate(x), 9, 2)::integer;

-- A number as text with a leading blank when it is not negative (fifteen significant digits).
CREATE OR REPLACE FUNCTION str(x double precision) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN CASE WHEN x < 0 THEN '' ELSE ' ' END || CAST(CAST(x AS numeric) AS text);
CREATE OR REPLACE FUNCTION str(x text) RETURNS text LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    RETURN str(CAST(btrim(x) AS double precision));
EXCEPTION WHEN others THEN
    RETURN x;
END
$$;

CREATE OR REPLACE FUNCTION nz(x anycompatible, y anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE
    PARALLEL SAFE AS 'SELECT coalesce(x, y)';
CREATE OR REPLACE FUNCTION ifnull(x anycompatible, y anycompatible) RETURNS anycompatible LANGUAGE sql
    IMMUTABLE PARALLEL SAFE AS 'SELECT coalesce(x, y)';
CREATE OR REPLACE FUNCTION iif(c boolean, x anycompatible, y anycompatible) RETURNS anycompatible LANGUAGE sql
    IMMUTABLE PARALLEL SAFE AS 'SELECT CASE WHEN c THEN x ELSE y END';
CREATE OR REPLACE FUNCTION instr(x text, y text) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN strpos(x, y);
CREATE OR REPLACE FUNCTION unlikely(x boolean) RETURNS boolean LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN x;
-- SQLite's round of a double to n places (half away from zero).
CREATE OR REPLACE FUNCTION round(x double precision, n integer) RETURNS double precision LANGUAGE sql
    IMMUTABLE PARALLEL SAFE RETURN CAST(round(CAST(x AS numeric), n) AS double precision);

CREATE OR REPLACE FUNCTION trfp_concat_step(acc text, x text, sep text) RETURNS text LANGUAGE sql IMMUTABLE
    PARALLEL SAFE RETURN CASE WHEN x IS NULL THEN acc WHEN acc IS NULL THEN x ELSE acc || sep || x END;
CREATE OR REPLACE FUNCTION trfp_concat_step(acc text, x text) RETURNS text LANGUAGE sql IMMUTABLE
    PARALLEL SAFE RETURN trfp_concat_step(acc, x, ',');
CREATE OR REPLACE AGGREGATE group_concat(text, text) (SFUNC = trfp_concat_step, STYPE = text);
CREATE OR REPLACE AGGREGATE group_concat(text) (SFUNC = trfp_concat_step, STYPE = text);
-- Numbers and other values are joined as their texts.
CREATE OR REPLACE FUNCTION trfp_concat_any(acc text, x anynonarray, sep text) RETURNS text LANGUAGE sql
    IMMUTABLE PARALLEL SAFE AS 'SELECT trfp_concat_step(acc, CAST(x AS text), sep)';
CREATE OR REPLACE FUNCTION trfp_concat_any(acc text, x anynonarray) RETURNS text LANGUAGE sql IMMUTABLE
    PARALLEL SAFE AS 'SELECT trfp_concat_step(acc, CAST(x AS text))';
CREATE OR REPLACE AGGREGATE group_concat(anynonarray, text) (SFUNC = trfp_concat_any, STYPE = text);
CREATE OR REPLACE AGGREGATE group_concat(anynonarray) (SFUNC = trfp_concat_any, STYPE = text);

-- An FTS5 query of quoted phrases ("ab""c" "de") as the LIKE pattern the trigram index serves: every
-- phrase in the given order (the program only ever gives one).
CREATE OR REPLACE FUNCTION trfp_fts_pattern(q text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN '%' || (SELECT string_agg(replace(replace(replace(replace(m[1], '""', '"'), '\', '\\'), '%', '\%'),
                                             '_', '\_'), '%')
                   FROM regexp_matches(q, '"((?:[^"]|"")*)"', 'g') AS m) || '%';

-- The integer keys of a JSON array ("[3,17,42]"), for a list that reads its rows by key.
CREATE OR REPLACE FUNCTION trfp_json_keys(keys text) RETURNS TABLE (value bigint) LANGUAGE sql IMMUTABLE
    PARALLEL SAFE AS 'SELECT CAST(e AS bigint) FROM json_array_elements_text(CAST(keys AS json)) AS e';

-- SQLite's trim: of a text, or of a number as its text (a REAL column may hold either on the file).
CREATE OR REPLACE FUNCTION trfp_trim(x text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN btrim(x);
CREATE OR REPLACE FUNCTION trfp_trim(x text, chars text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN btrim(x, chars);
CREATE OR REPLACE FUNCTION trfp_trim(x double precision) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN CAST(x AS text);

-- SQLite's printf for the forms statements use: %d, %s and %f with flags 0 and -, a width and a
-- precision, and %%; the values are of one type (an integer sequence, a text ...).
CREATE OR REPLACE FUNCTION printf(fmt text, VARIADIC args anycompatiblearray) RETURNS text LANGUAGE plpgsql
    IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    out text := '';
    m text[];
    rest text := fmt;
    n integer := 0;
    v text;
    width integer;
BEGIN
    LOOP
        m := regexp_match(rest, '^([^%]*)%([-0]*)([0-9]*)(?:\.([0-9]+))?([disf%])');
        IF m IS NULL THEN
            RETURN out || rest;
        END IF;
        out := out || m[1];
        rest := substr(rest, length(m[1]) + length(m[2]) + length(m[3]) +
                             coalesce(length(m[4]) + 1, 0) + 3);
        IF m[5] = '%' THEN
            out := out || '%';
            CONTINUE;
        END IF;
        n := n + 1;
        v := CAST(args[n] AS text);
        IF m[5] IN ('d', 'i') THEN
            v := CAST(trunc(CAST(args[n] AS numeric)) AS text);
        ELSIF m[5] = 'f' THEN
            v := CAST(round(CAST(args[n] AS numeric), coalesce(CAST(nullif(m[4], '') AS integer), 6)) AS text);
        ELSIF m[4] <> '' THEN
            v := substr(v, 1, CAST(m[4] AS integer));
        END IF;
        width := coalesce(CAST(nullif(m[3], '') AS integer), 0);
        IF length(v) < width THEN
            IF strpos(m[2], '-') > 0 THEN
                v := rpad(v, width);
            ELSIF strpos(m[2], '0') > 0 AND m[5] <> 's' THEN
                v := CASE WHEN left(v, 1) = '-' THEN '-' || lpad(substr(v, 2), width - 1, '0') ELSE lpad(v, width, '0') END;
            ELSE
                v := lpad(v, width);
            END IF;
        END IF;
        out := out || coalesce(v, '');
    END LOOP;
END
$$;
CREATE OR REPLACE FUNCTION printf(fmt text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN replace(fmt, '%%', '%');
