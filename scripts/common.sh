# Shared by run.sh, test.sh and bench.sh: installs what a fresh Debian machine lacks.
EVRIN_PACKAGES="cmake g++ make clang libclang-rt-14-dev qtbase5-dev libqwt-qt5-dev libgtest-dev libgmock-dev libqt5serialport5-dev"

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

evrin_jobs() {
    nproc 2>/dev/null || echo 2
}
