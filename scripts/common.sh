# Shared by run.sh, test.sh and bench.sh: installs what a fresh Debian machine lacks.
# poppler-utils: pdftoppm, with which a test looks at the exported PDF's pixels.
# qttranslations5-l10n: Qt's own texts (Yes/No, OK/Cancel, file dialogs) in German and Portuguese.
# Qt5::DBus (card formatting through UDisks2) comes with qtbase5-dev.
# dpkg-dev: dpkg-shlibdeps, from which `cpack -G DEB` takes the package's library dependencies.
# ccache: the three builds of test.sh and fuzz.sh compile the same sources again after every
# small change; with a warm cache a run takes minutes less.
EVRIN_PACKAGES="ccache cmake g++ make clang libclang-rt-14-dev qtbase5-dev libqwt-qt5-dev libgtest-dev libgmock-dev breeze-icon-theme libqt5svg5 libqt5serialport5-dev dosfstools mtools zlib1g-dev poppler-utils qttranslations5-l10n dpkg-dev"

# Only for test.sh: the validators of the menu entry and the AppStream metainfo,
# and xvfb, a real X server on which a test starts the program.
EVRIN_TEST_PACKAGES="desktop-file-utils appstream xvfb"

evrin_install_missing() {
    local missing=""
    for p in $EVRIN_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=""; fi
        $SUDO apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
    fi
}

# The compiler cache: sets evrin_cache_flag for cmake's configure step and lets the cache
# hit across work trees and clones of the project (paths taken relative to the source
# folder); nothing where ccache is missing. Call it in the script's own shell.
evrin_use_compiler_cache() {
    evrin_cache_flag=""
    command -v ccache >/dev/null 2>&1 || return 0
    export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
    evrin_cache_flag="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
}

evrin_jobs() {
    nproc 2>/dev/null || echo 2
}

# The one test per file format that runs under a German locale needs one:
# generates de_DE.UTF-8 and de_DE.ISO-8859-1 when they are missing.
evrin_install_german_locale() {
    if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && locale -a 2>/dev/null | grep -qi '^de_DE\(\.iso88591\)\?$'; then
        return 0
    fi
    evrin_install_missing locales
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=""; fi
    local entry
    for entry in "de_DE.UTF-8 UTF-8" "de_DE ISO-8859-1"; do
        if ! grep -q "^$entry\$" /etc/locale.gen 2>/dev/null; then
            if grep -q "^# *$entry\$" /etc/locale.gen 2>/dev/null; then
                $SUDO sed -i "s/^# *$entry\$/$entry/" /etc/locale.gen
            else
                echo "$entry" | $SUDO tee -a /etc/locale.gen >/dev/null
            fi
        fi
    done
    $SUDO locale-gen >/dev/null
}
