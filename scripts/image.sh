#!/usr/bin/env bash
# Builds the container image of the headless emulator: a minimal Debian 12 root
# file system made by mmdebstrap from the headless package and the run-time
# libraries it depends on (no shell of Debian's, no package manager; busybox
# gives the start script and the health check their shell and wget), assembled
# into an OCI image by buildah with chroot isolation. Needs root (or a user
# namespace for mmdebstrap) and a Debian mirror. The last line printed is the
# path of the OCI archive.
#
#   scripts/image.sh [DEB]     DEB: an orvik-emulator-headless package to use
#                              instead of building one with scripts/package.sh
# Environment: ORVIK_IMAGE_MIRROR (default http://deb.debian.org/debian),
#              ORVIK_IMAGE_NAME (default localhost/orvik-emulator-headless:VERSION)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh --image

deb="${1:-}"
[[ -n "$deb" ]] || deb=$(scripts/package.sh | grep -- '-headless_' | tail -n 1)
deb=$(realpath "$deb")
version=$(dpkg-deb --field "$deb" Version)
name="${ORVIK_IMAGE_NAME:-localhost/orvik-emulator-headless:$version}"
mirror="${ORVIK_IMAGE_MIRROR:-http://deb.debian.org/debian}"
api_port=8080
out="$PWD/build/image"
mkdir -p "$out"
work=$(mktemp -d "$out/root.XXXXXX")
# apt in the chroot reads the package at the same path as outside.
staged=$(mktemp -d /tmp/orvik-image.XXXXXX)
staged_deb="$staged/$(basename "$deb")"
cp "$deb" "$staged_deb"
container=""
cleanup() {
  [[ -z "$container" ]] || buildah rm "$container" >/dev/null 2>&1 || true
  rm -rf "$work" "$staged"
}
trap cleanup EXIT
# The format that keeps the health check in the image's configuration.
export BUILDAH_FORMAT=docker

# The extract variant unpacks the named packages and what they depend on,
# nothing of Debian's essential set, and runs no maintainer script.
root="$work/rootfs"
echo "image.sh: root file system from $mirror" >&2
mmdebstrap --quiet --variant=extract \
  --setup-hook="mkdir -p \"\$1$staged\" && cp $staged_deb \"\$1$staged\"/" \
  --include="$staged_deb" --include=busybox bookworm "$root" "deb $mirror bookworm main" >&2
rm -rf "$root$staged" "$root"/usr/share/{doc,man,info,locale,lintian,gdb,gcc,bug} "$root"/var/cache/* "$root"/var/lib/apt/lists/*
ldconfig -r "$root"
ln -sf busybox "$root/bin/sh"
ln -sf busybox "$root/bin/wget"
ln -sf busybox "$root/bin/hostname"
install -m 0755 deploy/image/orvik-device deploy/image/orvik-health "$root/usr/bin/"
install -d -m 1777 "$root/tmp"
install -d -m 0755 "$root/etc"
printf 'root:x:0:0:root:/root:/bin/sh\norvik:x:10001:10001:orvik emulator:/tmp:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\norvik:x:10001:\n' >"$root/etc/group"

echo "image.sh: assembling $name" >&2
container=$(buildah from --quiet scratch)
buildah copy --quiet "$container" "$root" / >/dev/null
buildah config \
  --user 10001:10001 \
  --workingdir /tmp \
  --port 10002/udp --port 10003/tcp --port 10004/udp --port "$api_port/tcp" \
  --env ORVIK_API_PORT="$api_port" \
  --entrypoint '["/usr/bin/orvik-device"]' --cmd '[]' \
  --healthcheck 'CMD /usr/bin/orvik-health' \
  --healthcheck-interval 10s --healthcheck-timeout 3s --healthcheck-start-period 5s --healthcheck-retries 3 \
  --label org.opencontainers.image.title=orvik-emulator-headless \
  --label org.opencontainers.image.version="$version" \
  --label org.opencontainers.image.description="Emulator of a networked audio routing device, one device, API on port $api_port" \
  --label io.orvik-emulator.healthcheck=/usr/bin/orvik-health \
  "$container"
buildah rmi "$name" >/dev/null 2>&1 || true
buildah commit --quiet --rm "$container" "$name" >/dev/null
container=""
# The OCI image format has no place for a health check, so the Docker archive
# beside it keeps one; /usr/bin/orvik-health is the check in both.
image="$out/orvik-emulator-headless_${version}.oci.tar"
rm -f "$image" "$out/orvik-emulator-headless_${version}.docker.tar"
buildah push --quiet "$name" "docker-archive:$out/orvik-emulator-headless_${version}.docker.tar:$name" >&2
buildah push --quiet "$name" "oci-archive:$image:$name" >&2
echo "image.sh: $name, $(buildah images --format '{{.Size}}' "$name") uncompressed" >&2
echo "$image"
