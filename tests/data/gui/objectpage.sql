CREATE TABLE "type" (id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT 'none', note varchar(20));
CREATE TABLE "my table" (a integer, b text, c real);
CREATE TABLE "we""ird" (k integer PRIMARY KEY, parent integer REFERENCES "type"(id) ON DELETE CASCADE, v text);
CREATE TABLE hundred (x integer);
CREATE TABLE empty (x integer);
CREATE INDEX "my index" ON "my table"(b, a);
CREATE UNIQUE INDEX weird_v ON "we""ird"(v);
CREATE TRIGGER trg_ins AFTER INSERT ON "my table" BEGIN SELECT 1; END;
CREATE TRIGGER trg_upd BEFORE UPDATE OF b ON "my table" FOR EACH ROW BEGIN SELECT 2; END;
CREATE VIEW "big view" AS SELECT a, b AS bee FROM "my table";
INSERT INTO "type" VALUES (1, 'one', NULL), (2, 'two', 'second');
INSERT INTO "we""ird" VALUES (1, 1, 'quote "in" value'), (2, 2, 'plain');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)
  INSERT INTO "my table" SELECT i, 'row ' || i, i * 1.5 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) INSERT INTO hundred SELECT i FROM n;
