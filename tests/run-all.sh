#!/usr/bin/env bash
# Runs the whole suite: in-process tests on Qt's offscreen platform against
# throwaway embedded databases, the server tier against a Firebird server the
# suite starts on loopback, and the end-to-end tests under Xvfb.
set -euo pipefail
BUILD=${1:-build}
export QT_QPA_PLATFORM=offscreen
# The dialogs speak the locale's language; the suite answers them in English,
# and the tests of the other languages set their own locale.
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C.UTF-8
# What the run makes for itself goes at the end.
made=()
trap 'rm -rf "${made[@]}"' EXIT
# A lock directory of our own, so an ordinary user needs no firebird group;
# one given in FIREBIRD_LOCK is the caller's and stays.
if [ -z "${FIREBIRD_LOCK:-}" ]; then
    FIREBIRD_LOCK=$(mktemp -d /tmp/terminais-fblock.XXXXXX)
    made+=("$FIREBIRD_LOCK")
fi
export FIREBIRD_LOCK
# Removals made by the tests are journaled here, never in the home folder.
XDG_DATA_HOME=$(mktemp -d /tmp/terminais-dados.XXXXXX)
made+=("$XDG_DATA_HOME")
export XDG_DATA_HOME
JOBS=${JOBS:-$(nproc)}
cd "$BUILD"
# Every password a test puts in a morvane.ini or gives a server is written
# here, so that the output of the run can be checked for it afterwards.
TERMINAIS_TEST_SECRETS=$(mktemp /tmp/terminais-secrets.XXXXXX)
made+=("$TERMINAIS_TEST_SECRETS")
export TERMINAIS_TEST_SECRETS

status=0
summary=$(mktemp /tmp/terminais-ctest.XXXXXX)
made+=("$summary")
ctest --output-on-failure -j "$JOBS" --timeout 600 | tee "$summary" || status=$?
# No password may reach the output of any test (case-blind, as text, not a
# pattern). Names the tests that let one out, never the password itself.
log=Testing/Temporary/LastTest.log
if [ -s "$TERMINAIS_TEST_SECRETS" ]; then
    if [ ! -f "$log" ]; then
        echo "secret check: no $log to check" >&2
        status=1
    else
        leaked=$(awk '
            NR == FNR { if ($0 != "") secrets[tolower($0)] = 1; next }
            /^[0-9]+\/[0-9]+ Testing: / { test = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", test) }
            { line = tolower($0); for (s in secrets) if (index(line, s)) { hit[test == "" ? "(ctest header)" : test] = 1; break } }
            END { for (t in hit) print t }
        ' "$TERMINAIS_TEST_SECRETS" "$log" | sort)
        if [ -n "$leaked" ]; then
            echo "secret check: a test password appears in the output of:" >&2
            sed 's/^/  /' <<<"$leaked" >&2
            status=1
        else
            echo "secret check: $(sort -u "$TERMINAIS_TEST_SECRETS" | wc -l) test passwords, none in the test output"
        fi
    fi
fi
# The run's own count closes the output, after the checks above.
if line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$summary" | tail -1); then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    echo "suite: $((total - failed)) passed, $failed failed"
fi
exit "$status"
