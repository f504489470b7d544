#!/usr/bin/env bash
# The fetch of the Lua source (scripts/setup.sh --lua-source) against an apt configuration of
# the test's own, whose archives are a closed port of loopback: the deb-src entries it derives
# from both forms of apt sources are the ones it names when it stops; cdrom and disabled
# entries are left out; it leaves no source behind and the configuration as it was. Without any
# archive it says so. Nothing leaves loopback.
#   LuaSourceFetchTest.sh <scripts/setup.sh>
set -u
setup="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
expect_in() { # text, what
    grep -qF -- "$1" "$work/out" || fail "$2: the output lacks: $1"
}
expect_not_in() {
    ! grep -qF -- "$1" "$work/out" || fail "$2: the output holds: $1"
}

mkdir -p "$work/parts"
cat > "$work/sources.list" <<'TEXT'
# the one-line form
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://127.0.0.1:9/debian bookworm main contrib
deb cdrom:[Debian GNU/Linux 12]/ bookworm main
TEXT
cat > "$work/parts/archive.sources" <<'TEXT'
# the deb822 form
Types: deb
URIs: http://127.0.0.1:9/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
Enabled: no
URIs: http://127.0.0.1:9/switched-off
Suites: bookworm
Components: main
TEXT
echo 'deb http://127.0.0.1:9/not-a-source-file bookworm main' > "$work/parts/other.list.disabled"
# A refused connection is final: no retries.
printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\nAcquire::Retries "0";\n' "$work/sources.list" "$work/parts" \
    > "$work/apt.conf"
before="$(cd "$work" && sha256sum sources.list parts/* apt.conf)"

APT_CONFIG="$work/apt.conf" bash "$setup" --lua-source "$work/build" > "$work/out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "unreachable archives: setup succeeded"
expect_in "setup: cannot fetch the source of Lua 5.3" "unreachable archives"
expect_in "apt-get source --download-only lua5.3" "unreachable archives"
expect_in "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://127.0.0.1:9/debian bookworm main contrib" "one-line entry"
expect_in "Types: deb-src; URIs: http://127.0.0.1:9/debian-security; Suites: bookworm-security; Components: main; Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "deb822 entry"
expect_not_in "cdrom" "cdrom entry"
expect_not_in "switched-off" "disabled stanza"
expect_not_in "not-a-source-file" "file apt does not read"
[ ! -e "$work/build/lua5.3" ] || fail "unreachable archives: a source folder was left"
[ "$before" = "$(cd "$work" && sha256sum sources.list parts/* apt.conf)" ] || fail "the apt configuration changed"

# No archive at all.
: > "$work/sources.list"
rm -f "$work/parts/archive.sources"
APT_CONFIG="$work/apt.conf" bash "$setup" --lua-source "$work/build" > "$work/out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "no archive: setup succeeded"
expect_in "names no Debian archive to take the source package lua5.3 from" "no archive"

if [ "$failures" -gt 0 ]; then
    cat "$work/out"
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
