#!/usr/bin/env bash
# The packaging checks that CTest runs (packaging/CMakeLists.txt). Each one
# needs a Debian tool; where the tool is missing the check is skipped with
# exit status 77, which CTest reports as skipped, never as passed.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
need() { for t in "$@"; do command -v "$t" >/dev/null || skip "$t is not installed"; done; }

# The options vorb-cli --help lists: every --name on a line that starts
# with an option (continuation lines start with text).
help_options() {
  "$1" --help | grep -E '^[[:space:]]+-' | grep -oE -- '--[[:alnum:]][[:alnum:]-]*' | sort -u
}

case "${1:-}" in
  skip)
    skip "$2"
    ;;

  tool)
    shift
    need "$1"
    exec "$@"
    ;;

  metainfo) # FILE VERSION
    need appstreamcli
    appstreamcli validate --no-net --strict --pedantic "$2"
    newest=$(grep -m1 -oE '<release version="[^"]*"' "$2" | cut -d'"' -f2)
    [ "$newest" = "$3" ] || fail "the newest release in the metainfo is '$newest', the project's version is $3"
    ;;

  manpage) # VORB_CLI MANPAGE
    # The page's option entries as plain text: roff's \- is a dash, \fX a
    # font change.
    entries=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$3" | grep -E '^-' || true)
    options=$(help_options "$2")
    [ -n "$options" ] || fail "vorb-cli --help lists no options"
    missing=()
    for option in $options; do
      grep -qE -- "(^|[ ,])$option([^[:alnum:]-]|\$)" <<<"$entries" || missing+=("$option")
    done
    [ ${#missing[@]} -eq 0 ] || fail "$3 has no entry for ${missing[*]} (listed by vorb-cli --help)"
    for section in 'EXIT STATUS' 'EXAMPLES'; do
      grep -q "^\.SH \"\?$section" "$3" || fail "$3 has no $section section"
    done
    echo "all $(wc -w <<<"$options") options of vorb-cli --help have an entry in $3"
    ;;

  deb) # CPACK_CONFIG SCRATCH
    need cpack dpkg-deb dpkg-shlibdeps file
    config=$2 scratch=$3
    rm -rf "$scratch"
    mkdir -p "$scratch"
    # Quietly, unless it fails: the staging tree's listing is long.
    cpack --config "$config" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 \
      || { cat "$scratch/cpack.log"; fail "cpack could not build the package"; }
    debs=("$scratch"/vorb_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one vorb_<version>_<arch>.deb in $scratch"
    deb=${debs[0]}
    echo "built $(basename "$deb")"
    dpkg-deb --field "$deb"

    # The fields a laboratory's administrator reads in apt show.
    [ "$(dpkg-deb -f "$deb" Section)" = science ] || fail "Section is not science"
    [[ "$(dpkg-deb -f "$deb" Maintainer)" =~ .+\ \<.+@.+\> ]] || fail "Maintainer is not 'Name <address>'"
    [[ "$(dpkg-deb -f "$deb" Depends)" == *libqt6core6* ]] \
      || fail "Depends was not computed from the binaries: '$(dpkg-deb -f "$deb" Depends)'"

    # Installed into a scratch root with its own dpkg database, so the test
    # never touches the machine's own packages. The Qt libraries are those
    # of the machine, hence --force-depends.
    root=$scratch/root
    export PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"
    if [ "$(id -u)" -eq 0 ]; then
      mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
      touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
      dpkg --root="$root" --log=/dev/null --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 \
        || { cat "$scratch/dpkg.log"; fail "dpkg could not install the package into $root"; }
    else
      echo "not root: the package is unpacked with dpkg-deb -x, and its removal is not tried"
      dpkg-deb -x "$deb" "$root"
    fi
    for f in usr/bin/vorb usr/bin/vorb-cli usr/share/applications/vorb.desktop \
             usr/share/icons/hicolor/scalable/apps/vorb.svg \
             usr/share/metainfo/org.vorbsmethod.vorb.metainfo.xml \
             usr/share/man/man1/vorb.1.gz usr/share/man/man1/vorb-cli.1.gz \
             usr/share/doc/vorb/copyright usr/share/doc/vorb/changelog.gz \
             usr/share/vorb/manual/index.html; do
      [ -f "$root/$f" ] || fail "the package does not install /$f"
    done

    # The desktop program's boundary map and suggestions, opened with the
    # first image from its modules' folder.
    modules=("$root"/usr/lib/*/vorb/vorb-suggest.so)
    [ -f "${modules[0]}" ] || fail "the package does not install vorb-suggest.so beside vorb-cli's modules"

    zcat "$root/usr/share/man/man1/vorb.1.gz" | grep -q '/usr/share/vorb/manual/index\.html' \
      || fail "vorb(1) does not name the installed manual"
    # Read whole before it is searched: grep -q stops at the first match,
    # and a help text longer than one pipe write would then die of SIGPIPE.
    help=$("$root/usr/bin/vorb-cli" --help) || fail "the installed vorb-cli --help fails"
    grep -q '^Usage: vorb-cli' <<<"$help" || fail "the installed vorb-cli --help fails"
    # The drawing module is found where the package puts it, not in the
    # build tree.
    printf '40\n50\n50\n50\n80\n' \
      | "$root/usr/bin/vorb-cli" --counts - --locale en_US --graph "$scratch/graph.svg" >/dev/null 2>&1 \
      || fail "the installed vorb-cli cannot draw the graph"
    grep -q '<svg' "$scratch/graph.svg" || fail "the installed vorb-cli wrote no SVG graph"
    # So is the micrograph module; any picture will do to place a field on.
    "$root/usr/bin/vorb-cli" --micrograph "$(dirname "$0")/../docs/mainwindow.png" --um-per-px 1 --mag 1000 \
        --fields 1 --seed 1 --json >"$scratch/micrograph.json" 2>"$scratch/micrograph.err" \
      || { cat "$scratch/micrograph.err"; fail "the installed vorb-cli cannot read a micrograph"; }
    grep -q '"fields"' "$scratch/micrograph.json" || fail "the installed vorb-cli placed no field"
    QT_QPA_PLATFORM=offscreen VORB_QUIT_WHEN_SHOWN=1 "$root/usr/bin/vorb" \
      || fail "the installed vorb does not start"
    echo "the installed vorb and vorb-cli run"

    if [ "$(id -u)" -eq 0 ]; then
      dpkg --root="$root" --log=/dev/null -r vorb >"$scratch/dpkg.log" 2>&1 \
        || { cat "$scratch/dpkg.log"; fail "dpkg could not remove the package from $root"; }
      left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o -type f -print)
      [ -z "$left" ] || fail "dpkg -r left files behind: $left"
      echo "dpkg -r removed every installed file"
    fi
    ;;

  lintian) # DIR, where the deb check left the package
    need lintian
    debs=("$2"/vorb_*.deb)
    [ -f "${debs[0]}" ] || fail "no package in $2"
    # Errors fail the check; warnings and the rest are shown.
    lintian --fail-on error --tag-display-limit 0 "${debs[0]}" || fail "lintian found errors"
    echo "lintian found no errors in $(basename "${debs[0]}")"
    ;;

  *)
    echo "usage: $0 skip REASON | tool TOOL ARGS... | metainfo FILE VERSION | manpage VORB_CLI PAGE | deb CPACK_CONFIG DIR | lintian DIR" >&2
    exit 2
    ;;
esac
