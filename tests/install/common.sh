# Shared by the install checks: ROOT PREFIX LIBDIR name an installed tree (ROOT is "/" on the
# real system); fail ends the check with its reason.
set -euo pipefail
root=$1 prefix=$2 libdir=$3
tree=$root$prefix
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
