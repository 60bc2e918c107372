#!/usr/bin/python3
"""A slow share for the window benchmark: SOURCE shown read-only at MOUNTPOINT, every read of a
file taking DELAY seconds (0.2 unless told), as a file on a slow network share does.

    slowshare.py SOURCE MOUNTPOINT [--delay SECONDS]

Runs in the foreground until the mount point is unmounted (fusermount -u MOUNTPOINT) or it is
interrupted. The kernel's page cache is bypassed (direct_io), so every read of the program
reaches this file system and waits, also a second read of the same bytes. Looking up names,
listing folders and reading file attributes answer at once.

Needs python3-fusepy (Debian), fuse3 (for fusermount) and /dev/fuse.
"""

import argparse
import errno
import os
import sys
import time

try:
    import fusepy as fuse  # Debian's python3-fusepy
except ImportError:
    import fuse  # the same module under its upstream name


class SlowShare(fuse.Operations):
    def __init__(self, root, delay):
        self.root = os.path.realpath(root)
        self.delay = delay

    def _path(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise fuse.FuseOSError(e.errno)
        names = ("st_mode", "st_size", "st_nlink", "st_uid", "st_gid", "st_atime", "st_mtime",
                 "st_ctime")
        return {name: getattr(st, name) for name in names}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise fuse.FuseOSError(errno.EROFS)
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        time.sleep(self.delay)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("mountpoint")
    parser.add_argument("--delay", type=float, default=0.2, help="seconds per read")
    args = parser.parse_args()
    if not os.path.isdir(args.source):
        sys.exit("no folder: " + args.source)
    fuse.FUSE(SlowShare(args.source, args.delay), args.mountpoint, foreground=True, ro=True,
              direct_io=True, nothreads=False)


if __name__ == "__main__":
    main()
