"""Only the hosts in src/host/ include the operating system's headers: the
conversion and the text services reach the machine through the Disk and
Terminal interfaces alone. Lists every other source that includes one and
fails when there is any."""

import pathlib
import re
import sys

# Headers of the POSIX and Windows APIs (the standard C and C++ headers,
# and compiler intrinsics such as <emmintrin.h>, are not among them).
OS_HEADER = re.compile(
    r'#\s*include\s*[<"]('
    r'unistd|fcntl|dirent|termios|signal|poll|pwd|grp|dlfcn|pthread|spawn|syslog|'
    r'sys/[^>"]*|windows|winbase|winnt|winuser|wincon|io|direct|process|conio|dos|'
    r'shlobj|shellapi|fileapi|processenv|handleapi|synchapi|errhandlingapi'
    r')\.h[>"]', re.IGNORECASE)


def main(root):
    root = pathlib.Path(root)
    offenders = []
    for path in sorted(root.glob("src/**/*")):
        if path.suffix not in (".cc", ".cpp", ".h") or path.parts[-2] == "host":
            continue
        for number, line in enumerate(path.read_text(encoding="latin-1").splitlines(), 1):
            if OS_HEADER.search(line):
                offenders.append("%s:%d: %s" % (path.relative_to(root), number, line.strip()))
    for line in offenders:
        print(line)
    return 1 if offenders else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
