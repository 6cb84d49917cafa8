#!/bin/sh
# Installs what the build and the tests need on a Debian machine, once.
# Safe to run again: it only installs what is missing.
set -eu

need_pkgs="cmake ninja-build make python3 g++-mingw-w64-i686 wine wine32 googletest \
clang g++-multilib gcc-multilib libclang-rt-14-dev chromium locales"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=""
for p in $need_pkgs; do
    case "$p" in
        wine32) q="wine32:i386" ;;
        *) q="$p" ;;
    esac
    if ! dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "bootstrap: installing:$missing"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -q
    pkgs=""
    for p in $missing; do
        case "$p" in wine32) pkgs="$pkgs wine32:i386" ;; *) pkgs="$pkgs $p" ;; esac
    done
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $pkgs
fi

# The cross compiler must use the posix thread model (std::mutex for GoogleTest).
command -v i686-w64-mingw32-g++-posix >/dev/null || {
    echo "bootstrap: i686-w64-mingw32-g++-posix not found after install" >&2; exit 1; }
