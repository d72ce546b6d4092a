#!/usr/bin/env bash
# make-demo.sh <bindir>: the demo database <bindir>/demo.fdb and a
# <bindir>/morvane.ini pointing at it (embedded engine), each made only when
# missing. Says what it did.
set -euo pipefail
uso() {
  cat <<'EOF'
usage: tools/make-demo.sh <bindir>
Makes the demo database <bindir>/demo.fdb (with <bindir>/terminais-demo) and a
<bindir>/morvane.ini that points at it, each only when missing.
EOF
}
for a in "$@"; do
  case $a in
    --help | -h) uso; exit 0 ;;
    -*) echo "make-demo.sh: unknown option $a" >&2; uso >&2; exit 2 ;;
  esac
done
[ $# = 1 ] || { echo "make-demo.sh: one folder expected, $# given" >&2; uso >&2; exit 2; }
BIN=$1
BIN=$(cd "$BIN" && pwd)
DB="$BIN/demo.fdb"
INI="$BIN/morvane.ini"
# A lock folder the user can write: the system one (/tmp/firebird) belongs
# to the firebird group. run.sh uses the same one.
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$BIN/fb-lock}
mkdir -p "$FIREBIRD_LOCK"

if [ -e "$DB" ]; then
  echo "Demo database kept: $DB"
else
  "$BIN/terminais-demo" "$DB" 12
fi

if [ -e "$INI" ]; then
  echo "Configuration kept: $INI"
else
  # The embedded engine opens a plain path and does not check the password,
  # so none is written here. For a server use host:path or host/port:path
  # with that server's user and password: the file is its owner's alone
  # (600) from the start, as a file holding a password must be.
  (umask 077 && cat > "$INI") <<INI
[DBConfig]
DriverName=InterBase (Core Lab)
Database=$DB
User_Name=SYSDBA
Password=
ServerCharSet=WIN1252

[DBParam]
ConnectionName=Morvane
DriverName=InterBase (Core Lab)
GetDriverFunc=getSQLDriverInterBase
KeepConnection=True
LibraryName=dbexpida40.dll
LoadParamsOnConnect=False
LoginPrompt=False
VendorLib=fbclient.dll
Connected=True
INI
  echo "Configuration written: $INI (database $DB, embedded)"
fi
