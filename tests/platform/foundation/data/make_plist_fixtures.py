#!/usr/bin/env python3
# Writes the property-list fixtures that NSPropertyListSerializationTest reads back:
# the same dictionary in the binary and XML forms, as Python's plistlib writes them.
# Run once from this folder; the outputs are checked in.
import datetime
import plistlib

shared = ["x", "y"]
value = {
    "string": "hello",
    "unicode": "记录字句 😀 é",
    "empty": "",
    "int": 42,
    "negative": -7,
    "big": 2**40,
    "min": -2**63,
    "max": 2**63 - 1,
    "huge": 2**64 - 1,
    "real": 3.25,
    "yes": True,
    "no": False,
    "date": datetime.datetime(2015, 3, 14, 9, 26, 53),
    "data": bytes(range(20)),
    "array": [1, "two", 3.0, [], {}],
    "long": list(range(20)),
    "nested": {"a": {"b": {"c": [True]}}},
    "shared": [shared, shared],
}

with open("python.bplist", "wb") as f:
    plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)
with open("python.xml.plist", "wb") as f:
    plistlib.dump(value, f, fmt=plistlib.FMT_XML)
