#!/usr/bin/env python3
"""Keyed archives of one flat dictionary, read and written with plistlib alone, as a peer that
shares none of our code would: the tests check our archives against this reading and ours
against its writing.

    keyed_archive.py decode < archive.bplist   prints the dictionary as JSON
    keyed_archive.py encode < dictionary.json  writes the archive
"""
import json
import plistlib
import sys


def encode(dictionary):
    keys = list(dictionary)
    count = len(keys)
    root = {
        "NS.keys": [plistlib.UID(2 + i) for i in range(count)],
        "NS.objects": [plistlib.UID(2 + count + i) for i in range(count)],
        "$class": plistlib.UID(2 + 2 * count),
    }
    objects = ["$null", root] + keys + [dictionary[k] for k in keys]
    objects.append({"$classname": "NSMutableDictionary",
                    "$classes": ["NSMutableDictionary", "NSDictionary", "NSObject"]})
    archive = {"$version": 100000, "$archiver": "NSKeyedArchiver",
               "$top": {"root": plistlib.UID(1)}, "$objects": objects}
    return plistlib.dumps(archive, fmt=plistlib.FMT_BINARY, sort_keys=False)


def decode(data):
    archive = plistlib.loads(data, fmt=plistlib.FMT_BINARY)
    if archive.get("$archiver") != "NSKeyedArchiver" or archive.get("$version") != 100000:
        raise ValueError("not a keyed archive")
    objects = archive["$objects"]
    root = objects[archive["$top"]["root"].data]
    if objects[root["$class"].data]["$classname"] not in ("NSDictionary", "NSMutableDictionary"):
        raise ValueError("root is not a dictionary")
    keys = [objects[uid.data] for uid in root["NS.keys"]]
    values = [objects[uid.data] for uid in root["NS.objects"]]
    return dict(zip(keys, values))


if __name__ == "__main__":
    if sys.argv[1:] == ["decode"]:
        json.dump(decode(sys.stdin.buffer.read()), sys.stdout, ensure_ascii=False, sort_keys=True)
    elif sys.argv[1:] == ["encode"]:
        sys.stdout.buffer.write(encode(json.load(sys.stdin)))
    else:
        sys.exit(__doc__)
