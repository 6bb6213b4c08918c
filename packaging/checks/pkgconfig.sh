#!/usr/bin/env bash
# Tiny C programs built against the unpacked packages through pkg-config: one links hedlink and
# calls it, one loads QmxCalcDll by its SONAME as the program does, initialises and releases it.
source "$(dirname "$0")/common.sh"
root=$(unpack_both)
lib=$root/usr/lib/$multiarch
# The .pc files name /usr; the sysroot points them into the unpacked tree.
pc() { PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$lib/pkgconfig pkg-config "$@"; }
[ "$(pc --modversion hedlink)" = "$(dpkg-deb -f "$dev_deb" Version)" ] || fail "hedlink.pc has another version"

cat >"$scratch/link.c" <<'C'
#include <hedlink.h>
#include <stdio.h>
int main(void) {
    int id = HL_GetNewConnectionId();
    if (id < 0) return 1;
    /* a port that cannot exist: the library answers with a failure, not a crash */
    int rc = HL_Connect(id, "/nonexistent/port", 57600, HL_SOURCE_SERIAL);
    HL_FreeConnection(id);
    printf("hedlink %d: connection %d, connect %d\n", HL_GetVersion(), id, rc);
    return rc < 0 ? 0 : 2;
}
C
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$scratch/link" "$scratch/link.c" $(pc --cflags --libs hedlink) ||
  fail "a C program does not build against hedlink"
LD_LIBRARY_PATH=$lib "$scratch/link" || fail "the C program linked against hedlink failed"

cat >"$scratch/load.c" <<'C'
#include <QmxCalcDll.h>
#include <dlfcn.h>
#include <stdio.h>
typedef int (*InitFn)(int, const char *);
typedef int (*UninitFn)(void);
typedef const char *(*VersionFn)(void);
int main(int argc, char **argv) {
    void *library = dlopen("libQmxCalcDll.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == NULL || argc < 2) { fprintf(stderr, "%s\n", dlerror()); return 1; }
    InitFn init = (InitFn)dlsym(library, "QMX_SIG_Init");
    UninitFn uninit = (UninitFn)dlsym(library, "QMX_SIG_Uninit");
    VersionFn version = (VersionFn)dlsym(library, "QMX_SIG_SdkVersion");
    if (init == NULL || uninit == NULL || version == NULL) { fprintf(stderr, "entry point missing\n"); return 1; }
    int rc = init(QMX_SIG_ATTENTION, argv[1]);
    if (rc != QMX_RET_OK || version() == NULL) { fprintf(stderr, "QMX_SIG_Init: %d\n", rc); return 1; }
    printf("QmxCalcDll %s\n", version());
    return uninit() == QMX_RET_OK ? 0 : 1;
}
C
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$scratch/load" "$scratch/load.c" $(pc --cflags QmxCalcDll) -ldl ||
  fail "a C program does not build with QmxCalcDll.h"
LD_LIBRARY_PATH=$lib "$scratch/load" "$scratch" || fail "the C program could not load libQmxCalcDll.so.1"
echo "pkg-config: ok"
