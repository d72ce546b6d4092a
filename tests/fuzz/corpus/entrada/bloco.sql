-- Terminais: removal of terminal 10 of company 0 from /srv/morvane/MORVANE.FDB at 2026-12-22 10:15:30 by SYSDBA. isql-fb -ch WIN1252 -i this file puts the rows back.
-- Triggers that ran on delete; what they did elsewhere is not undone: "TR" on "TERMINAL".
SET NAMES WIN1252;
SET BAIL ON;
INSERT INTO "TERMINAL" ("TERM_ID", "TERM_EMPR_ID")
VALUES (10, 0);
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = x'00FF'; BEGIN INSERT INTO "FILHA" ("F_ID", "F_B") VALUES (1, :V1); END^
EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = x'01'; BEGIN UPDATE "FILHA" SET "F_B" = "F_B" || :V1 WHERE "F_ID" = 1; END^
SET TERM ; ^
COMMIT;
