#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a desktop needs of it: the programs,
# the help pages, the launcher, the icon, the AppStream metadata and the MIME types, each valid
# by the desktop's own tools where they are installed; the manual page and the bash completion
# of kvb, which must know every command and option that "kvb ... --help" lists.
# Usage: install.sh <build folder> <source folder> <app id>
set -euo pipefail
build=$1
source=$2
id=$3
work=$(mktemp -d)
# cmake --install writes its list of files into the build folder, where "make uninstall" reads
# the list of a real installation: that one is put back afterwards.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$work.manifest"; fi
restore() {
    if [ -f "$work.manifest" ]; then mv -f "$work.manifest" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$work"
}
trap restore EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check_file() {
    [ -s "$1" ] || fail "missing: ${1#"$work"}"
}

DESTDIR=$work cmake --install "$build" --prefix /usr/local >"$work.log" 2>&1 ||
    { cat "$work.log"; rm -f "$work.log"; exit 1; }
rm -f "$work.log"
root=$work/usr/local
share=$root/share

for f in bin/kavoren bin/kvb share/kavoren/Help/Index.html share/kavoren/Help/AutoBackup.html \
    share/kavoren/Help/Kvb.html share/kavoren/Help/help.css \
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    share/mime/packages/kavoren-kvb.xml share/mime/packages/kavoren-kvp.xml \
    "share/icons/hicolor/scalable/apps/$id.svg" share/man/man1/kvb.1 \
    share/bash-completion/completions/kvb; do
    check_file "$root/$f"
done
[ -x "$root/bin/kvb" ] || fail "kvb is not executable"
# The fixed sizes exist when the build could render them; then every one a launcher asks for.
if [ -d "$build/icons" ]; then
    for size in 16 22 24 32 48 64 128 256; do
        check_file "$share/icons/hicolor/${size}x$size/apps/$id.png"
    done
fi
# A package build (DESTDIR) leaves the desktop's caches to the package.
[ ! -e "$share/mime/mime.cache" ] || fail "the MIME cache was built inside DESTDIR"

if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$share/applications/$id.desktop" 2>&1) || fail "launcher: $out"
    [ -z "$out" ] || fail "launcher: $out"
fi
grep -q "^Icon=$id\$" "$share/applications/$id.desktop" || fail "the launcher names no icon"
grep -q '^NoDisplay=true' "$share/applications/$id.desktop" && fail "the launcher is hidden"
if command -v appstreamcli >/dev/null; then
    out=$(appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" 2>&1) ||
        fail "metainfo: $out"
fi
if command -v update-mime-database >/dev/null; then
    # The two types, as the desktop's database reads them, with comment and icon.
    cp -r "$share/mime" "$work/mime"
    update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database refused the types"
    for ext in kvb kvp; do
        grep -q "application/x-kavoren-$ext:\*\.$ext" "$work/mime/globs2" ||
            fail "no glob for .$ext"
        grep -q "application/x-kavoren-$ext:$id" "$work/mime/icons" || fail "no icon for .$ext"
        grep -q '<comment>Kavoren' "$work/mime/application/x-kavoren-$ext.xml" ||
            fail "no comment for .$ext"
    done
fi

# Every link between the help pages leads to a page, and to an anchor on it where it names one.
help=$share/kavoren/Help
for page in "$help"/*.html; do
    for link in $(grep -oE 'href="[^"#:]*(#[^"]*)?"' "$page" | sed 's/^href="//; s/"$//'); do
        file=${link%%#*}
        [ -z "$file" ] && file=$(basename "$page")
        [ -f "$help/$file" ] || { fail "$(basename "$page") links to a missing $file"; continue; }
        if [[ $link == *"#"* ]]; then
            grep -q "id=\"${link#*#}\"" "$help/$file" ||
                fail "$(basename "$page") links to a missing anchor $link"
        fi
    done
done

# The manual page: clean for groff, and naming every command and option of kvb.
man=$share/man/man1/kvb.1
if command -v groff >/dev/null; then
    out=$(groff -man -ww -z "$man" 2>&1)
    [ -z "$out" ] || fail "kvb.1: $out"
fi
completion=$share/bash-completion/completions/kvb
bash -n "$completion" || fail "the bash completion does not parse"
kvb=$root/bin/kvb
commands=$("$kvb" --help | sed -n '/^Commands:/,/^$/p' | awk 'NF > 1 && $1 != "Commands:" { print $1 }')
[ -n "$commands" ] || fail "kvb --help lists no command"
for command in $commands; do
    grep -q "^\.B[IR]* \"*$command\b" "$man" || fail "kvb.1 does not describe the command $command"
    grep -q "^ *local commands=\".*\b$command\b" "$completion" ||
        fail "the completion does not know the command $command"
    branch=$(grep -E "^ +([a-z]+ \| )*$command( \| [a-z]+)*\) options=" "$completion" || true)
    for option in $("$kvb" "$command" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
        # Every command takes these; the completion offers them beside each command's own.
        case $option in --help | --verbose | --quiet) continue ;; esac
        grep -qF -- "${option//-/\\-}" "$man" || fail "kvb.1 does not name $option of $command"
        # A parameter file cannot keep these, so the completion does not offer them there.
        if [ "$command" = params ] && { [ "$option" = --level ] || [ "$option" = --no-verify ]; }; then
            continue
        fi
        [[ "$branch" =~ [\"\ ]$option[\"\ ] ]] ||
            fail "the completion does not offer $option of $command"
    done
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "installed files in place and valid"
