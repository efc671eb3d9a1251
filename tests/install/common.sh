# Shared by the install checks: ROOT PREFIX LIBDIR [LAYOUT] name an installed tree (ROOT is "/"
# on the real system); LAYOUT is "cmake" (the default) for what cmake --install lays out, or
# "debian" for what the Debian packages hold. fail ends the check with its reason.
set -euo pipefail
root=$1 prefix=$2 libdir=$3 layout=${4:-cmake}
tree=${root%/}$prefix
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
