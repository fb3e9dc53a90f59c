# Sourced by ./run and ./test: installs the Debian 12 packages the console needs, when missing.
# Works as root or as a user with sudo.

ORVADEX_PACKAGES="build-essential cmake ninja-build ccache lld pkg-config git clang-14 libclang-rt-14-dev
 qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6sql6-sqlite libgl-dev libxcb1-dev
 libjsoncpp-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
 libcurl4-openssl-dev libssl-dev sqlite3 xvfb xauth xdotool fonts-dejavu-core
 python3-pyftpdlib openssl btrfs-progs openbox wmctrl gdb"

orvadex_install_packages() {
    local missing=""
    for p in $ORVADEX_PACKAGES; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    local sudo=""
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "Need root or sudo to install:$missing" >&2; return 1; }
        sudo="sudo"
    fi
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
    # shellcheck disable=SC2086
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing || return 1
}

orvadex_jobs() {
    nproc 2>/dev/null || echo 2
}
