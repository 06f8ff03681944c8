#!/usr/bin/python3
"""The version information (VERSIONINFO) of Windows programs, as Explorer
shows it under "Properties, Details":

    scripts/versioninfo.py VERSION PUBLISHER FILE...

prints each FILE's product, version, description and company, and exits
with 0 only when every one names the product ОРВИК-01, carries VERSION as
its file and product version (in the texts and in the numbers), has a
description of its own, and names PUBLISHER as its company. Needs
python3-pefile.
"""
import sys

import pefile

PRODUCT = 'ОРВИК-01'


def strings(pe):
    found = {}
    for info in getattr(pe, 'FileInfo', []) or []:
        for entry in info:
            if getattr(entry, 'Key', b'') == b'StringFileInfo':
                for table in entry.StringTable:
                    found.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return found


def check(path, version, publisher):
    pe = pefile.PE(path, fast_load=False)
    if not hasattr(pe, 'VS_FIXEDFILEINFO'):
        return [f'{path}: no version information']
    texts = strings(pe)
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
               fixed.FileVersionLS & 0xFFFF]
    wanted = [int(part) for part in version.split('.')] + [0] * (4 - len(version.split('.')))
    print(f"{path}: {texts.get('ProductName')} {texts.get('ProductVersion')}, "
          f"\"{texts.get('FileDescription')}\", {texts.get('CompanyName')}, "
          f"file version {'.'.join(map(str, numbers))}")
    problems = []
    if texts.get('ProductName') != PRODUCT:
        problems.append(f"product {texts.get('ProductName')!r}")
    for key in ('FileVersion', 'ProductVersion'):
        if texts.get(key) != version:
            problems.append(f'{key} {texts.get(key)!r}')
    if numbers != wanted:
        problems.append(f"file version numbers {numbers}")
    if not texts.get('FileDescription'):
        problems.append('no description')
    if texts.get('CompanyName') != publisher:
        problems.append(f"company {texts.get('CompanyName')!r}")
    return [f'{path}: {problem}' for problem in problems]


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    version, publisher = sys.argv[1], sys.argv[2]
    problems = [problem for path in sys.argv[3:] for problem in check(path, version, publisher)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
