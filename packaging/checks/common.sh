# Sourced by the package checks: finds the two packages in the folder given as $1 and offers a
# scratch folder that is removed on exit.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

deb_dir=${1:?usage: $0 <folder with the .deb files>}
runtime_deb=$(ls "$deb_dir"/stillpoint_*.deb 2>/dev/null | head -n 1 || true)
dev_deb=$(ls "$deb_dir"/stillpoint-dev_*.deb 2>/dev/null | head -n 1 || true)
[ -n "$runtime_deb" ] && [ -n "$dev_deb" ] ||
  fail "no stillpoint_*.deb and stillpoint-dev_*.deb in $deb_dir (build them with scripts/package.sh)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/stillpoint-package-check-XXXXXX")
cleanup_scratch() { rm -rf "$scratch"; }
trap cleanup_scratch EXIT

# Unpacks both packages into one root, as dpkg would install them, and prints the root.
unpack_both() {
  local root=$scratch/root
  mkdir -p "$root"
  dpkg-deb -x "$runtime_deb" "$root"
  dpkg-deb -x "$dev_deb" "$root"
  echo "$root"
}

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
